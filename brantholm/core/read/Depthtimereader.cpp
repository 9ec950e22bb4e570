// The depth/time file reader: the header pass and the one line dispatcher
// that both passes hand every line to.
#include "brantholm/core/read/Calibclass.h"
#include "lib/common/DepthValues.h"
#include "platform/Text.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/read/Processparam.h"
#include "brantholm/core/read/Readerlog.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "brantholm/core/read/Surveytime.h"
#include "lib/common/NQ5Calib.h"
#include "platform/Cp1252.h"
#include "platform/Folders.h"

#include <QStringDecoder>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {
// Used only for the angle shown in the azimuth log line.
constexpr double RADIANS_TO_DEGREES = 57.29577951308232;

// Skips the same characters isspace does in the C locale and stops at the terminating NUL.
const char *SkipBlanks(const char *p)
{
    while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == '\v' || *p == '\f')
        ++p;
    return p;
}

// A number field ends at a blank or at the end of the line: "90,5" or "0x1e"
// is no number followed by more text, it is a field that is no number.
bool FieldEnds(const char *p)
{
    // True at the end of the string or at a white-space character. In "90,5" the ',' after "90"
    // makes it false, so the whole field is refused.
    return *p == '\0' || SkipBlanks(p) != p;
}

// An unsigned decimal 32-bit number after optional white space, the whole
// field; false when there is none, it does not fit 32 bits or the field goes
// on after it.
bool ScanUnsigned32(const char *&p, uint32_t &value)
{
    // from_chars accepts neither leading blanks nor '+', so both are skipped first. A '-' fails
    // for an unsigned value, and "4294967296" fails as out of range. On failure neither `p` nor
    // `value` changes; on success `p` points just past the digits.
    const char *start = SkipBlanks(p);
    if (*start == '+')
        ++start;
    uint32_t v = 0;
    const auto [stop, ec] = std::from_chars(start, start + std::strlen(start), v);
    if (ec != std::errc() || stop == start || !FieldEnds(stop))
        return false;
    value = v;
    p = stop;
    return true;
}

// A finite real number in the C locale after optional white space, the
// whole field.
bool ScanReal(const char *&p, double &value)
{
    const char *start = SkipBlanks(p);
    if (*start == '+')
        ++start;
    double v = 0;
    // from_chars does not use the locale, so ',' is never a decimal point. "inf" and "nan" parse
    // but fail the isfinite test. "1e400" fails through the error code. "0x1e" stops at 'x' and
    // fails FieldEnds.
    const auto [stop, ec] = std::from_chars(start, start + std::strlen(start), v, std::chars_format::general);
    if (ec != std::errc() || stop == start || !std::isfinite(v) || !FieldEnds(stop))
        return false;
    value = v;
    p = stop;
    return true;
}

// The time and the value of a timed record, scanned from the third character.
// False, with both left as they were, when either is missing or the value is
// no finite number.
// A depth for a message: two decimals, more where two would round it (to
// 20000.00 what is still short of it), up to the five the file holds.
QString DepthText(double depth)
{
    // Tries 2, 3 and 4 decimals and keeps the first text that reads back as exactly the same
    // double; otherwise it uses 5. Example: 12.5 gives "12.50", while 12.345 needs "12.345"
    // because "12.35" reads back differently.
    const double asWritten = ValueAsWritten(depth);
    for (int decimals = 2; decimals < 5; ++decimals)
        if (QString::number(asWritten, 'f', decimals).toDouble() == asWritten)
            return QString::number(asWritten, 'f', decimals);
    return QString::number(asWritten, 'f', 5);
}

// Starts after the two-character tag. Time and value are written only when both parse, so a caller
// passing its own fields keeps their old values on a failed line.
bool ScanTimeAndValue(const char *line, uint32_t &time, double &value)
{
    const char *p = line + 2;
    uint32_t t = 0;
    double v = 0;
    if (!ScanUnsigned32(p, t) || !ScanReal(p, v))
        return false;
    time = t;
    value = v;
    return true;
}

// The shared reason for a timed line whose two fields do not scan.
const QString kBadTimeOrValue = QStringLiteral("time or value missing or not a finite number");

// The line as shown in messages: read as code page 1252, with control characters trimmed by
// platform::TrimControls.
QString LineText(const char *line)
{
    return platform::TrimControls(platform::FromCp1252(QByteArray(line)));
}

// A hole name: the field program writes UTF-8, older ones wrote the 8-bit
// code page; bytes that are not valid UTF-8 are read as the code page.
QString HoleNameText(const char *bytes)
{
    // A stateless decoder makes hasError reflect only this name. Any invalid UTF-8 sequence sends
    // the whole name through the code page, not just the bad bytes.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString name = utf8.decode(QByteArrayView(bytes, qstrlen(bytes)));
    return platform::TrimControls(utf8.hasError() ? platform::FromCp1252(QByteArray(bytes)) : name);
}
} // namespace

// Reads one line with fgets and returns false only when no byte could be read. `overlong` is set
// only when the part skipped beyond the buffer holds a byte other than '\r'. `*nulByte` compares
// the bytes taken from the file (by ftello) with strlen; it stays false when ftello fails (start <
// 0).
bool ReadTextLine(std::FILE *file, char *buffer, int size, bool &overlong, bool *nulByte)
{
    overlong = false;
    const off_t start = nulByte ? ftello(file) : 0;
    if (!std::fgets(buffer, size, file))
        return false;
    size_t length = std::strlen(buffer);
    if (nulByte) {
        // A NUL byte ends the text early: the bytes taken from the file tell.
        const off_t taken = ftello(file) - start;
        *nulByte = start >= 0 && taken > static_cast<off_t>(length);
        // The length becomes the bytes actually taken, so the full-buffer test below judges the
        // real line and not the part before the NUL.
        if (*nulByte)
            length = static_cast<size_t>(taken);
    }
    // The line fits when the buffer was not filled or its last byte is '\n'. Example with size 8:
    // "abcdef\n" (7 bytes) fits through its '\n', while "abcdefg" with more to follow fills the
    // buffer, so the rest is skipped.
    if (length + 1 < static_cast<size_t>(size) || (length > 0 && buffer[length - 1] == '\n'))
        return true;
    // The buffer is full and the line goes on: skip the rest of it.
    for (int c = std::fgetc(file); c != EOF && c != '\n'; c = std::fgetc(file))
        overlong = overlong || c != '\r';
    return true;
}

// Reads the next line into LineBuffer and counts it, so DepthLineNumber names it in every message;
// returns false at the end of the file. An overlong line or one with a NUL is refused, then
// blanked, so the dispatcher's default case skips it and reading goes on.
bool TSurveyReader::ReadDepthLine()
{
    bool overlong = false;
    bool nulByte = false;
    if (!ReadTextLine(DepthFile, LineBuffer, LINE_BUFFER_SIZE, overlong, &nulByte))
        return false;
    ++DepthLineNumber;
    // A last line without a line break sets the end-of-file flag and is
    // dropped: the file was cut while it was written or copied, so say so.
    if (std::feof(DepthFile)) {
        if (*SkipBlanks(LineBuffer) != '\0')
            iRefuseDepthLine(QStringLiteral("no line break at the end of the file"));
        return false;
    }
    if (overlong || nulByte) {
        iRefuseDepthLine(overlong ? QStringLiteral("longer than %1 characters").arg(LINE_BUFFER_SIZE - 1)
                                  : QStringLiteral("a NUL byte in the line"));
        LineBuffer[0] = '\0';
    }
    return true;
}

// RefusedDepthLines lets the header pass tell an empty file from a damaged one. The line text is
// cut to 80 characters. Returns 1, the dispatcher's code for reading on, so callers can return its
// result directly.
int TSurveyReader::iRefuseDepthLine(const QString &reason)
{
    ++RefusedDepthLines;
    const QString text = QStringLiteral("Line %1 of %2 refused (%3): ").arg(DepthLineNumber).arg(DepthFileName, reason) +
                         LineText(LineBuffer).left(80);
    READER_LOG(QStringLiteral("BAD DATA: ") + text);
    WriteStandardErrorLine(text);
    return 1;
}

// The value is range-checked by LineValueProblem, keyed on the tag at the start of LineBuffer.
// TargetUtc and `value` change only when both the scan and the range check pass, so a refused line
// leaves the caller's hole field or offset as it was.
bool TSurveyReader::bScanLineValue(double &value)
{
    uint32_t time = TargetUtc;
    double scanned = 0;
    if (!ScanTimeAndValue(LineBuffer, time, scanned)) {
        iRefuseDepthLine(kBadTimeOrValue);
        return false;
    }
    if (const QString problem = LineValueProblem(LineBuffer, scanned); !problem.isEmpty()) {
        iRefuseDepthLine(problem);
        return false;
    }
    TargetUtc = time;
    value = scanned;
    return true;
}

// True only the first time a given tag appears before any hole line, so its warning box shows once
// per tag; later lines with that tag are only logged.
bool TSurveyReader::bFirstBeforeHole(char tag)
{
    if (ReportedBeforeHole.contains(tag)) {
        READER_LOG(QStringLiteral("Line %1 of %2 before the first hole line ignored")
                       .arg(DepthLineNumber)
                       .arg(DepthFileName));
        return false;
    }
    ReportedBeforeHole.append(tag);
    return true;
}

// Sets the direction from the first depth change and warns each time it reverses. Equal depths,
// and the first depth after a hole line (PreviousDepth is RESULT_NO_DEPTH), leave it alone.
// Example: depths 10, 20, 15 go down, then up, with the warning on the 15 m line.
void TSurveyReader::vFollowDepthDirection()
{
    if (PreviousDepth != RESULT_NO_DEPTH && LineDepth != PreviousDepth) {
        const int direction = LineDepth > PreviousDepth ? 1 : -1;
        if (DepthDirection != 0 && direction != DepthDirection) {
            // A pipe pulled back, or run in again: legitimate, but the
            // stations are listed and integrated in depth order.
            const QString text =
                QStringLiteral("Line %1 of %2: the depth goes %3 again, from %4 m to %5 m; the stations are listed "
                               "and their coordinates integrated in depth order.")
                    .arg(DepthLineNumber)
                    .arg(DepthFileName, direction < 0 ? QStringLiteral("up") : QStringLiteral("down"))
                    .arg(DepthText(PreviousDepth), DepthText(LineDepth));
            READER_LOG(QStringLiteral("WARNING: ") + text);
            WriteStandardErrorLine(text);
        }
        DepthDirection = direction;
    }
    PreviousDepth = LineDepth;
}

// Detects the instrument, loads the process parameters and fit-weight overrides, and reads the
// serial and version. It then resets the survey state and dispatches lines until the first hole
// line (code 3), which ends the pass with 0. Any code other than 1, 2 or 3 ends it with 8, a
// thrown exception gives -1, and a nonzero detection result is returned as it is.
int TSurveyReader::iReadDepthFileHeader()
{
    try {
        if (const int detected = iDetectInstrument(); detected != 0)
            return detected;
        TProcessParamLoad load;
        load.TempFilesPath = TempFilesPath;
        load.ShippedFolder = platform::ProgramFolder();
        load.ZeroAngleHorizontal = Switches.CheckZeroAngleHorizontal;
        load.QuietMode = Options.QuietMode;
        // DebugWrite is set only when debug output is on and the debug file is open; otherwise it
        // stays empty.
        if (Switches.CheckEnableDebugOutput && Hooks.DebugFileOpen())
            load.DebugWrite = [this](const QByteArray &text) { Hooks.WriteDebug(text); };
        // A failed load is recorded in ProcessParametersMissing, and reading goes on.
        ProcessParametersMissing = !vLoadProcessParameterFile(InstrumentType, load);
        vApplyFitWeightOverrides(Options.HasFitWeightOverrides, Options.FitWeightOverrides);
        vReadSerialAndVersion();
        if (InstrumentType < 101 || InstrumentType > 104)
            return 8; // the program was asked to end (exit code 112)
        vResetSurveyState();

        // SetBusy(true) is undone on the normal path and in the catch clause.
        Hooks.SetBusy(true);
        int result = 0;
        bool anyText = false;
        while (ReadDepthLine()) {
            // Whether any line held non-blank text, so an empty file can be told apart from one
            // that lacks a hole line.
            anyText = anyText || *SkipBlanks(LineBuffer) != '\0';
            const int line = iDispatchDepthLine();
            if (line == 1 || line == 2)
                continue;
            result = line == 3 ? 0 : 8;
            break;
        }
        Hooks.SetBusy(false);
        if (result == 0 && !HoleStarted) {
            // Nothing of the survey can be read without a hole line.
            const bool empty = !anyText && RefusedDepthLines == 0;
            READER_ERROR_AT((empty ? QStringLiteral("The depth/time file %1 is empty or holds no complete line.")
                                   : QStringLiteral("No hole line (HN) found in the depth/time file %1: it is damaged "
                                                    "or not a depth/time file."))
                                .arg(DepthFileName),
                            Options.QuietMode);
            result = 8;
        }
        return result;
    }
    VORTREL_CATCH("TBrantholm", Hooks.SetBusy(false); return -1)
}

// Clears the per-line values, then routes the line by its first character. Returns 0 for a station
// reading, 1 to read on, 2 for an "AU" line, 3 for a hole line, and 20 to 23 on errors. A, C, S, P
// and W lines before any hole are skipped without a word; D and M lines there warn once per tag. T
// lines are handled before a hole too, so offsets read there pass into the next hole.
int TSurveyReader::iDispatchDepthLine()
{
    try {
        LineDepth = RESULT_NO_DEPTH;
        LineAngle = RESULT_NO_DEPTH;
        RecordBatteryVoltage = RESULT_NO_DEPTH;
        // A line blanked by ReadDepthLine starts with NUL and falls through to the default case.
        switch (LineBuffer[0]) {
        case ':':
            return iReadHeaderLine();
        case 'A':
        case 'C':
        case 'S':
            return HoleStarted ? iReadAzimuthLine() : 1;
        case 'D':
            if (HoleStarted)
                return iReadDepthShotLine();
            if (bFirstBeforeHole('D'))
                ShowWarning(QStringLiteral("Found gyro station readings without first finding a hole identifier. It "
                                           "seems as if\nthe .dth file is missing information. Please send data "
                                           "files to technical support at Tarnwick Tools Corporation") +
                                InSurveyFile(DepthFileName, DepthLineNumber),
                            Options.QuietMode);
            return 1;
        case 'H':
        case 'N':
            return iReadHoleLine();
        case 'M':
            if (HoleStarted)
                return iReadDeclinationLine();
            if (bFirstBeforeHole('M'))
                READER_ERROR_AT(QStringLiteral("Magnetic declination found before hole. Please contact Tarnwick Tools "
                                               "Corporation") +
                                    InSurveyFile(DepthFileName, DepthLineNumber),
                                Options.QuietMode);
            return 1;
        case 'P':
            return HoleStarted ? iReadPauseLine() : 1;
        case 'T':
            return iReadToolfaceLine();
        case 'W':
            return HoleStarted ? iReadCollarLine() : 1;
        default:
            return 1;
        }
    }
    VORTREL_CATCH("TBrantholm", return 22)
}

// Handles ":CA" calibration chunks and the ":FW" hardware revision; every other ':' line is
// skipped with code 1.
int TSurveyReader::iReadHeaderLine()
{
    try {
        if (LineBuffer[1] == 'C' && LineBuffer[2] == 'A') {
            // A chunk number outside 1 to 41 or a damaged line is refused, so
            // nothing is written outside the record; the record is whole only
            // when every chunk 1 to 41 has been read.
            CALIBRATION_RECORD_TYPE read = Calib.SurveyCalibration;
            const int chunk = ReadCalibrationChunk(QByteArrayView(LineBuffer, qstrlen(LineBuffer)), read);
            // A chunk given again would replace the one read: neither can be
            // told to be the tool's.
            const bool again = chunk != 0 && CalibrationChunks.Has(chunk);
            if (chunk == 0 || again) {
                const QString text =
                    QStringLiteral("Calibration line %1 of %2 refused (%3): ")
                        .arg(DepthLineNumber)
                        .arg(DepthFileName,
                             again ? QStringLiteral("chunk %1 given again, first on line %2")
                                         .arg(chunk)
                                         .arg(CalibrationChunkLines.value(chunk - 1))
                                   : QStringLiteral("no chunk number 1 to 41 followed by 160 hex digits")) +
                    LineText(LineBuffer).left(80);
                ++RefusedDepthLines;
                READER_LOG(QStringLiteral("BAD DATA: ") + text);
                WriteStandardErrorLine(text);
                return 1;
            }
            Calib.SurveyCalibration = read;
            CalibrationChunks.Add(chunk);
            // Line numbers are kept only for chunks that fit in CalibrationChunkLines;
            // QList::value gives 0 for any other.
            if (chunk <= CalibrationChunkLines.size())
                CalibrationChunkLines[chunk - 1] = DepthLineNumber;
            // The damage test runs once, when the 41st distinct chunk completes the set. On damage
            // the set is cleared and SurveyCalibrationComplete stays false, so the active record
            // is not switched.
            if (!SurveyCalibrationComplete && CalibrationChunks.Complete()) {
                // The same damage that makes a calibration file unreadable
                // makes these lines refused: the line holding it is named.
                if (const CalibrationRecordDamage damage = RecordDamage(Calib.SurveyCalibration); damage.Found()) {
                    // The byte offset of the damage divided by the chunk size gives the 0-based
                    // chunk, which indexes its line number.
                    const int chunkLine = CalibrationChunkLines.value(damage.Offset / CALIBRATION_CHUNK_SIZE);
                    const QString text = QStringLiteral("Calibration line %1 of %2 refused (%3): the depth/time file's "
                                                        "calibration is not used.")
                                             .arg(chunkLine)
                                             .arg(DepthFileName, damage.Reason);
                    ++RefusedDepthLines;
                    READER_LOG(QStringLiteral("BAD DATA: ") + text);
                    WriteStandardErrorLine(text);
                    CalibrationChunks.Clear();
                    return 1;
                }
                SurveyCalibrationComplete = true;
                // From here on the survey's record is active until the calibration choice changes
                // it, and the hook runs once per complete record.
                Calib.UseSurveyCalibration();
                Hooks.SurveyCalibrationLoaded(*this);
            }
            return 1;
        }
        if (LineBuffer[1] == 'F' && LineBuffer[2] == 'W') {
            // The revision field starts at the fifth character. An unscannable field leaves
            // HardwareRevision as it was, and a value above 0x7FFFFFFF is clamped to fit int32_t.
            const char *p = LineBuffer + 5;
            uint32_t revision = 0;
            if (ScanUnsigned32(p, revision))
                HardwareRevision = revision > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(revision);
            if (HardwareRevision > 8) {
                ShowError(QStringLiteral("Cannot process data from hardware revision %1. Please get latest version of "
                                         "software.")
                                  .arg(HardwareRevision) +
                              InSurveyFile(DepthFileName, DepthLineNumber),
                          Options.QuietMode);
                return 20;
            }
            // A revision of 8 or less that bSetHardwareRevision rejects gives 21; an accepted one
            // reads on with 1.
            return bSetHardwareRevision(HardwareRevision) == 0 ? 1 : 21;
        }
        return 1;
    }
    VORTREL_CATCH("TBrantholm", return 22)
}

// Sets GyroRateFactor for revisions 4, 6, 7 and 8 (7 and 8 share a value) and returns 0. Any other
// revision shows the error and returns 1.
int TSurveyReader::bSetHardwareRevision(int revision)
{
    switch (revision) {
    case 4:
        GyroRateFactor = 1.5422701835632323e-08;
        return 0;
    case 6:
        GyroRateFactor = 9.639188647270202e-10;
        return 0;
    case 7:
    case 8:
        GyroRateFactor = -1.0;
        return 0;
    default:
        READER_ERROR_AT(QStringLiteral("Invalid hardware revision in .dth file. Cannot process data") +
                            InSurveyFile(DepthFileName, DepthLineNumber),
                        Options.QuietMode);
        return 1;
    }
}

// The second character picks the pending station type; an unknown one shows an error and reads on.
// "AU" returns 2 once its value scans. The angle is logged in degrees, converted from the radians
// the file holds.
int TSurveyReader::iReadAzimuthLine()
{
    try {
        int result = 0;
        switch (LineBuffer[1]) {
        case 'G':
            PendingStationType = 266;
            break;
        case 'M':
            PendingStationType = 265;
            break;
        case 'S':
            PendingStationType = 1291;
            break;
        case 'U':
            PendingStationType = 524;
            result = 2;
            break;
        default:
            READER_ERROR_AT(QStringLiteral("Unknown azimuth reference type ") + LineText(LineBuffer) +
                                QStringLiteral(". Please contact technical support at Tarnwick Tools Corporation") +
                                InSurveyFile(DepthFileName, DepthLineNumber),
                            Options.QuietMode);
            return 1;
        }
        // A refused time or value ends the line with 1 and leaves LineAngle as set by the
        // dispatcher.
        if (!bScanLineValue(LineAngle))
            return 1;
        const QString text = QString::asprintf("Az type %2.2u @ %s (%10lu), angle %8.1lf", PendingStationType,
                                               qPrintable(sFormatUtcAndLocal(TargetUtc)),
                                               static_cast<unsigned long>(TargetUtc), LineAngle * RADIANS_TO_DEGREES);
        READER_LOG(text);
        if (Switches.CheckEnableDebugOutput)
            Hooks.WriteBreakout(text.toLocal8Bit() + '\n');
        return result;
    }
    VORTREL_CATCH("TBrantholm", return 22)
}

// Accepts only "DG" lines. A depth outside the command-line window returns 1 before the depth
// direction is followed, so skipped stations raise no direction warnings. An accepted line returns
// 0 with PendingStationType set.
int TSurveyReader::iReadDepthShotLine()
{
    try {
        if (LineBuffer[1] != 'G') {
            READER_ERROR_AT(QStringLiteral("Unknown data type ") + LineText(LineBuffer) +
                                QStringLiteral(". Please contact technical support at Tarnwick Tools Corporation") +
                                InSurveyFile(DepthFileName, DepthLineNumber),
                            Options.QuietMode);
            return 1;
        }
        // TargetUtc and LineDepth are scanned directly and keep their values when the scan fails.
        if (!ScanTimeAndValue(LineBuffer, TargetUtc, LineDepth))
            return iRefuseDepthLine(kBadTimeOrValue);
        if (const QString problem = DepthProblem(LineDepth); !problem.isEmpty())
            return iRefuseDepthLine(problem);
        if ((Options.HasDepthStart && LineDepth < Options.DepthStart) ||
            (Options.HasDepthEnd && LineDepth > Options.DepthEnd))
            return 1;
        vFollowDepthDirection();
        const QString text = QStringLiteral("* User static station reading @ ") + sFormatUtcAndLocal(TargetUtc) +
                             QString::asprintf(" (%10lu), depth %.2lfm", static_cast<unsigned long>(TargetUtc),
                                               LineDepth);
        READER_LOG(text);
        if (Switches.CheckEnableDebugOutput) {
            Hooks.WriteBreakout(text.toLocal8Bit() + '\n');
            if (Hooks.DebugFileOpen())
                Hooks.WriteDebug(text.toLocal8Bit() + '\n');
        }
        PendingStationType = 15;
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return 22)
}

// Accepts only "HN". It resets the per-hole reading state and adds a hole. Collar values and
// declination start at 0, while the toolface offsets and scope positions are copied from the
// Current values, so a hole inherits T lines read before it. Returns 3, which ends the header
// pass; too many holes gives 23.
int TSurveyReader::iReadHoleLine()
{
    try {
        if (LineBuffer[1] != 'N')
            return 1;
        HoleStarted = true;
        HoleStartPending = true;
        PreviousDepth = RESULT_NO_DEPTH;
        DepthDirection = 0;
        SurveyStarted = false;
        TargetUtc = 0;
        // The name starts at the fourth character and is read only when the line goes past it.
        const QString name = std::strlen(LineBuffer) > 3 ? HoleNameText(LineBuffer + 3) : QString();
        READER_LOG(QStringLiteral("Hole started %1").arg(name));
        if (Switches.CheckEnableDebugOutput)
            Hooks.WriteBreakout(QByteArray("Hole started ") + platform::ToCp1252(name) + '\n');
        if (Holes.AddHole() != 0) {
            READER_ERROR_AT(QStringLiteral("Maximum number of holes (%1) exceeded.").arg(THoles::MaxHoles) +
                                InSurveyFile(DepthFileName, DepthLineNumber),
                            Options.QuietMode);
            return 23;
        }
        const int index = Holes.LastIndex();
        GYRO_HOLE_INFO_TYPE &hole = Holes.At(index);
        hole.HoleName = name;
        hole.CollarEasting = hole.CollarNorthing = hole.CollarElevation = 0;
        hole.PrimaryToolfaceOffset = CurrentPrimaryOffset;
        hole.PrimaryScopePosition = CurrentPrimaryScopePosition;
        hole.SecondaryToolfaceOffset = CurrentSecondaryOffset;
        hole.SecondaryScopePosition = CurrentSecondaryScopePosition;
        hole.MagneticDeclination = 0;
        hole.ReferenceStationIndex = UNSET_INDEX;
        // Closes the previous hole at the last static station read so far.
        if (index > 0)
            Holes.At(index - 1).LastStationIndex = static_cast<int16_t>(StaticStations.LastIndex());
        Hooks.OpenHoleOutputFiles(*this, name);
        return 3;
    }
    VORTREL_CATCH("TBrantholm", return 22)
}

// Called only once a hole exists. The value is scanned straight into the hole, and because
// bScanLineValue writes only on success, a refused line keeps the previous declination.
int TSurveyReader::iReadDeclinationLine()
{
    try {
        GYRO_HOLE_INFO_TYPE &hole = Holes.At(Holes.LastIndex());
        if (!bScanLineValue(hole.MagneticDeclination))
            return 1;
        PendingStationType = 8432;
        const QString text = QString::asprintf("Magnetic declination recorded: %0.6lf at %s (%10lu)",
                                               hole.MagneticDeclination, qPrintable(sFormatUtcAndLocal(TargetUtc)),
                                               static_cast<unsigned long>(TargetUtc));
        READER_LOG(text);
        if (Switches.CheckEnableDebugOutput && Hooks.DebugFileOpen())
            Hooks.WriteDebug(text.toLocal8Bit() + '\n');
        return 1;
    }
    VORTREL_CATCH("TBrantholm", return 22)
}

// "PS" marks a pause start, and "PC" or "PE" a pause close. Any other P line still has its depth
// checked and followed, and returns 0 without logging or changing PendingStationType.
int TSurveyReader::iReadPauseLine()
{
    try {
        if (!ScanTimeAndValue(LineBuffer, TargetUtc, LineDepth))
            return iRefuseDepthLine(kBadTimeOrValue);
        if (const QString problem = DepthProblem(LineDepth); !problem.isEmpty())
            return iRefuseDepthLine(problem);
        vFollowDepthDirection();
        const char *format = nullptr;
        if (LineBuffer[1] == 'S') {
            PendingStationType = 13;
            format = "Pause start %s (%10u) @ depth %8.1lf";
        } else if (LineBuffer[1] == 'C' || LineBuffer[1] == 'E') {
            PendingStationType = 14;
            format = "Pause close %s (%10u) @ depth %8.1lf";
        }
        if (format) {
            const QString text =
                QString::asprintf(format, qPrintable(sFormatUtcAndLocal(TargetUtc)), TargetUtc, LineDepth);
            READER_LOG(text);
            if (Switches.CheckEnableDebugOutput)
                Hooks.WriteBreakout(text.toLocal8Bit() + '\n');
        }
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return 22)
}

// "TV" and "TW" are read with or without a hole: they set the Current offsets that iReadHoleLine
// copies into the next hole, and update the current hole when there is one. A command-line
// override replaces the scanned value after that value is logged. "TF" and "TS" need a hole and
// return 0.
int TSurveyReader::iReadToolfaceLine()
{
    try {
        const auto logText = [this](const QString &text) {
            READER_LOG(text);
            if (Switches.CheckEnableDebugOutput)
                Hooks.WriteBreakout(text.toLocal8Bit() + '\n');
        };
        const auto scanned = [this](const char *format, double value) {
            return QString::asprintf(format, value, qPrintable(sFormatUtcAndLocal(TargetUtc)),
                                     static_cast<unsigned long>(TargetUtc));
        };
        switch (LineBuffer[1]) {
        case 'V':
            if (!bScanLineValue(CurrentPrimaryOffset))
                return 1;
            PendingStationType = 8433;
            logText(scanned("Pre-survey primary toolface offset value recorded: %0.6lf at %s (%10lu)",
                            CurrentPrimaryOffset));
            if (Options.HasPrimaryOffsetOverride) {
                CurrentPrimaryOffset = Options.PrimaryOffsetOverride;
                logText(QString::asprintf("Command line primary offset override: %0.6lf", CurrentPrimaryOffset));
            }
            if (HoleStarted)
                Holes.SetPrimaryToolfaceOffset(Holes.LastIndex(), CurrentPrimaryOffset);
            return 1;
        case 'W':
            if (!bScanLineValue(CurrentSecondaryOffset))
                return 1;
            PendingStationType = 8434;
            logText(scanned("Pre-survey secondary toolface offset value recorded: %0.6lf at %s (%10lu)",
                            CurrentSecondaryOffset));
            if (Options.HasSecondaryOffsetOverride) {
                CurrentSecondaryOffset = Options.SecondaryOffsetOverride;
                logText(QString::asprintf("Command line offset (secondary) override: %0.6lf", CurrentSecondaryOffset));
            }
            if (HoleStarted)
                Holes.SetSecondaryToolfaceOffset(Holes.LastIndex(), CurrentSecondaryOffset);
            return 1;
        case 'F':
            if (!HoleStarted)
                return 1;
            if (!bScanLineValue(CurrentPrimaryScopePosition))
                return 1;
            PendingStationType = 8435;
            logText(scanned("In-survey primary toolface recorded. Scope position: %0.6lf at %s (%10lu)",
                            CurrentPrimaryScopePosition));
            Holes.SetPrimaryScopePosition(Holes.LastIndex(), CurrentPrimaryScopePosition);
            return 0;
        case 'S':
            if (!HoleStarted)
                return 1;
            if (!bScanLineValue(CurrentSecondaryScopePosition))
                return 1;
            PendingStationType = 8436;
            logText(scanned("In-survey secondary toolface recorded. Scope position: %0.6lf at %s (%10lu)",
                            CurrentSecondaryScopePosition));
            Holes.SetSecondaryScopePosition(Holes.LastIndex(), CurrentSecondaryScopePosition);
            return 0;
        default:
            READER_ERROR_AT(QStringLiteral("Unknown toolface reference type ") + LineText(LineBuffer) +
                                QStringLiteral(". Please contact technical support at Tarnwick Tools Corporation") +
                                InSurveyFile(DepthFileName, DepthLineNumber),
                            Options.QuietMode);
            return 1;
        }
    }
    VORTREL_CATCH("TBrantholm", return 22)
}

// Called only once a hole exists. The value is range-checked against its tag before it reaches the
// hole; "WX", "WY" and "WZ" set easting, northing and elevation, and any other W tag is scanned
// and checked but stored nowhere.
int TSurveyReader::iReadCollarLine()
{
    try {
        double value = 0;
        if (!bScanLineValue(value))
            return 1;
        GYRO_HOLE_INFO_TYPE &hole = Holes.At(Holes.LastIndex());
        switch (LineBuffer[1]) {
        case 'X':
            hole.CollarEasting = value;
            break;
        case 'Y':
            hole.CollarNorthing = value;
            break;
        case 'Z':
            hole.CollarElevation = value;
            break;
        default:
            break;
        }
        return 1;
    }
    VORTREL_CATCH("TBrantholm", return 22)
}
