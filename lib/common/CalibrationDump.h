#pragma once
// The tool's calibration dump: its reply to the calibration command "N".
//
// The reply is 8-bit text: a first line (the echo and header) that is
// skipped, then the 3280 record bytes in record order as two hexadecimal
// digits each, broken into lines by CR LF, then optionally ':' and the two
// Adler-32 sums of the record bytes (s1 first, then s2, up to four hex digits
// each), then anything (line end, the prompt '>'). The tool writes every hex
// digit of a dump in one letter case.
#include "lib/common/NQ5Calib.h"

#include <QByteArrayView>
#include <cstdint>

// Running Adler-32 sums (RFC 1950) of the bytes parsed so far.
struct AdlerSums {
    uint32_t AdlerS1 = 1;
    uint32_t AdlerS2 = 0;
};

// s1 = 1, s2 = 0.
void Adler32Reset(AdlerSums &sums);
// s1 = (s1 + byte) mod 65521, then s2 = (s2 + s1) mod 65521.
void Adler32Add(AdlerSums &sums, uint8_t byte);

// Parses the reply `text` (up to its first NUL, if any) into `record`, byte
// by byte as it goes, so bytes the reply does not supply keep what the caller
// put there. A CR where a byte would begin skips it and the character after
// it; a byte is read as C's "%2hx" reads (white space skipped, one or two hex
// digits) and the position always moves on by two characters. `sums` is left
// holding the sums of the bytes parsed.
// Returns false when the dump is accepted; true when it is rejected: no line
// feed, fewer than 3280 bytes, a byte with no hex digit, a hex letter in the
// other case than the dump's first one, a check line that is there but does
// not read (a ':' behind the body without two numbers after it, or anything
// but line ends and the prompt behind a body without ':'), or a check that
// differs.
// An exception is reported (box and log) and rejects.
bool ParseCalibrationDump(QByteArrayView text, CALIBRATION_RECORD_TYPE &record, AdlerSums &sums);
