#pragma once
// What the simulated tool sends for the calibration command "N": its echo
// line, the 3280 calibration bytes as upper-case hex pairs in lines ended by
// CR LF, the Adler-32 sums of the bytes after ':' (s1 then s2, four hex digits
// each), a line end and the prompt '>'.
#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>

namespace toolsim {

struct CalibrationDumpLayout {
    int bytesPerLine = 40;    // record bytes per body line (the last line may be shorter)
    bool withChecksum = true; // the ':' line with the two sums
};

// The tool's Adler-32 sums of `bytes`: s1 in the low, s2 in the high half.
uint32_t ToolAdler32(QByteArrayView bytes);

// The reply to "N" for a calibration memory holding `record` (3280 bytes).
QByteArray CalibrationDumpReply(QByteArrayView record, const CalibrationDumpLayout &layout = {});

} // namespace toolsim
