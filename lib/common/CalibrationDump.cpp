#include "lib/common/CalibrationDump.h"

#include "lib/common/Dialogs.h"
#include "lib/common/HexLetterCase.h"
#include "platform/Text.h"

namespace {

constexpr uint32_t AdlerModulus = 65521;

// C's isspace in the "C" locale.
bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

// Reads an unsigned hexadecimal number of at most `width` digits at `pos`
// after skipping white space, as the "%<width>x" conversion does; false when
// no digit follows or a letter is not in the dump's case. `pos` ends behind
// the last digit read.
bool ScanHex(QByteArrayView text, qsizetype &pos, int width, uint32_t &value, HexLetterCase &letterCase)
{
    while (pos < text.size() && IsSpace(text[pos]))
        ++pos;
    value = 0;
    int digits = 0;
    while (digits < width && pos < text.size()) {
        const int digit = platform::HexDigitValue(text[pos]);
        if (digit < 0)
            break;
        if (!letterCase.Take(text[pos]))
            return false;
        value = value * 16 + static_cast<uint32_t>(digit);
        ++digits;
        ++pos;
    }
    return digits > 0;
}

// True when nothing but line ends, blanks and the tool's prompt stands from
// `pos` on: the dump has no check line.
bool NothingMore(QByteArrayView text, qsizetype pos)
{
    for (; pos < text.size(); ++pos)
        if (!IsSpace(text[pos]) && text[pos] != '>')
            return false;
    return true;
}

bool ParseDump(QByteArrayView text, CALIBRATION_RECORD_TYPE &record, AdlerSums &sums)
{
    Adler32Reset(sums);
    const qsizetype nul = text.indexOf('\0');
    if (nul >= 0)
        text = text.first(nul);

    // A reply without a line feed has no body.
    const qsizetype lineFeed = text.indexOf('\n');
    if (lineFeed < 0)
        return true;
    qsizetype pos = lineFeed + 1;

    HexLetterCase letterCase;
    auto *bytes = reinterpret_cast<uint8_t *>(&record);
    int count = 0;
    while (count < CALIBRATION_RECORD_SIZE) {
        if (pos >= text.size())
            return true;
        if (text[pos] == '\r') {
            pos += 2;
            continue;
        }
        // The scan is made on a copy of the position: a pair always takes two
        // characters, whatever white space the conversion skipped.
        qsizetype scan = pos;
        uint32_t value = 0;
        if (!ScanHex(text, scan, 2, value, letterCase))
            return true;
        bytes[count] = static_cast<uint8_t>(value & 0xFF);
        Adler32Add(sums, bytes[count]);
        ++count;
        pos += 2;
    }

    // Without a ':' the body may end the dump (a tool that sends no check);
    // anything else there is a check line that lost its ':'.
    const qsizetype colon = pos < text.size() ? text.indexOf(':', pos) : -1;
    if (colon < 0)
        return !NothingMore(text, pos);
    // A check line that is there must read as the tool writes it.
    qsizetype scan = colon + 1;
    uint32_t s1 = 0;
    uint32_t s2 = 0;
    if (!ScanHex(text, scan, 4, s1, letterCase) || !ScanHex(text, scan, 4, s2, letterCase))
        return true;
    return s1 != sums.AdlerS1 || s2 != sums.AdlerS2;
}

} // namespace

void Adler32Reset(AdlerSums &sums)
{
    sums.AdlerS1 = 1;
    sums.AdlerS2 = 0;
}

void Adler32Add(AdlerSums &sums, uint8_t byte)
{
    sums.AdlerS1 = (sums.AdlerS1 + byte) % AdlerModulus;
    sums.AdlerS2 = (sums.AdlerS2 + sums.AdlerS1) % AdlerModulus;
}

bool ParseCalibrationDump(QByteArrayView text, CALIBRATION_RECORD_TYPE &record, AdlerSums &sums)
{
    try {
        return ParseDump(text, record, sums);
    }
    VORTREL_CATCH("", return true)
}
