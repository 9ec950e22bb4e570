/*
 * Converts a tool's calibration record between its packed binary form, the ".cal" text form and
 * ":CA" hex chunk lines, and picks which of a tool's calibration files to load. ReadCalibration
 * first presets every record byte (filler bytes or 0xFF), then copies a binary record directly or
 * parses text line by line through TextCalibrationReader. LoadCalibration reads the ".cal" and
 * ".calb" files (and ".bin" where allowed), ranks them with CompareCalibrations, asks the user
 * where they differ, and then applies or hands back a CalibrationFileUpdate that
 * UpdateCalibrationFiles writes through SaveCalibrationFile. The filler state is shared:
 * SeedFiller must run before the reads that consume it, so the filler bytes depend on the serial
 * and on the order of the reads.
 */
#include "lib/common/NQ5Calib.h"
#include "platform/Text.h"

#include "lib/common/Dialogs.h"
#include "platform/InputFile.h"
#include "platform/FileReplace.h"

#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>

namespace {

// ---- Number formatting in the C locale (the printf forms of the ".cal" file) --

// Appends `value` as printf's "%+W.Pf" (plus) or "%W.Pf" would.
void AppendFixed(QByteArray &out, double value, int width, int precision, bool plus)
{
    // Sized for the fixed form of the largest doubles, which alone need over 300 integer digits;
    // the precisions used here are at most 9.
    char buffer[400];
    char *p = buffer;
    // signbit rather than a comparison with zero, so -0.0 gets no '+' and prints as to_chars
    // writes it, "-0.00…".
    if (plus && !std::signbit(value))
        *p++ = '+';
    const auto result = std::to_chars(p, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    const qsizetype length = result.ptr - buffer;
    // Right-justifies with spaces as a printf width does. Example: 1.5 with width 11, precision 8
    // and plus gives "+1.50000000", exactly 11 characters, so no padding; a width of 0 never pads.
    if (length < width)
        out.append(width - length, ' ');
    out.append(buffer, length);
}

// Appends `value` as printf's "%+W.Pe" would.
void AppendScientific(QByteArray &out, double value, int width, int precision)
{
    char buffer[64];
    char *p = buffer;
    // The scientific form always carries a sign. Example: 0.00123 with precision 5 gives
    // "+1.23000e-03", 12 characters, which fills a width of 12 exactly.
    if (!std::signbit(value))
        *p++ = '+';
    const auto result =
        std::to_chars(p, buffer + sizeof buffer, value, std::chars_format::scientific, precision);
    const qsizetype length = result.ptr - buffer;
    if (length < width)
        out.append(width - length, ' ');
    out.append(buffer, length);
}

// Values are separated by a single space and each is padded by `format` alone, so a row reads like
// "%+11.8f %+11.8f %+11.8f".
template <typename Format>
void AppendRow(QByteArray &out, const double *values, int count, Format format)
{
    for (int i = 0; i < count; ++i) {
        if (i > 0)
            out.append(' ');
        format(out, values[i]);
    }
}

// ---- Number scanning (the sscanf forms of the ".cal" reader) -----------------

bool IsBlank(char c)
{
    // The same six characters that isspace accepts in the C locale.
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\v' || c == '\f';
}

// Scans one "%lf" at `pos`: leading blanks, an optional sign, a number.
bool ScanDouble(QByteArrayView text, qsizetype &pos, double &value)
{
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    const char *begin = text.data() + pos;
    const char *end = text.data() + text.size();
    // from_chars takes no leading '+', so one is skipped, but only when no second sign follows:
    // "+1.5" scans from '1', while "+-1" and "++1" still fail as sscanf would fail them.
    if (begin < end && *begin == '+' && begin + 1 < end && begin[1] != '-' && begin[1] != '+')
        ++begin;
    // A value that is no finite number ("nan", "inf", out of range) is unreadable.
    double scanned = 0;
    // The general format accepts both "1.5" and "1.5e-3" forms.
    const auto result = std::from_chars(begin, end, scanned, std::chars_format::general);
    // On failure neither `value` nor `pos` changes, so the caller sees the line as ending there.
    if (result.ec != std::errc() || !std::isfinite(scanned))
        return false;
    value = scanned;
    // Moves past the number so the next scan on the same line continues after it.
    pos = result.ptr - text.data();
    return true;
}

// Scans up to `maximum` numbers from the start of `text` and returns how many
// were found (the count sscanf reports for that many "%lf" conversions).
int ScanDoubles(QByteArrayView text, double *values, int maximum)
{
    qsizetype pos = 0;
    int count = 0;
    // Stops at the first value that does not scan; slots from `count` on keep whatever they held.
    while (count < maximum && ScanDouble(text, pos, values[count]))
        ++count;
    return count;
}

// Scans an unsigned 32-bit decimal number (no wrap-around on overflow).
bool ScanUnsigned32(QByteArrayView text, qsizetype &pos, uint32_t &value)
{
    while (pos < text.size() && IsBlank(text[pos]))
        ++pos;
    const char *begin = text.data() + pos;
    const char *end = text.data() + text.size();
    // Only a '+' is skipped; from_chars for an unsigned type rejects "-5", and a number above
    // 4294967295 gives an out-of-range error and a false return rather than a wrapped value.
    if (begin < end && *begin == '+')
        ++begin;
    const auto result = std::from_chars(begin, end, value, 10);
    if (result.ec != std::errc())
        return false;
    pos = result.ptr - text.data();
    return true;
}

// Lines of a text file without their line ends (LF or CR LF).
class LineReader {
public:
    // Views `text` without copying it, so the text must outlive the reader.
    explicit LineReader(QByteArrayView text) : text_(text) {}

    bool Next(QByteArrayView &line)
    {
        // ranOut_ is set only when a line is asked for past the end, which lets Problem tell a
        // truncated file from a line that holds the wrong thing.
        if (pos_ >= text_.size()) {
            ranOut_ = true;
            return false;
        }
        ++number_;
        // A last line without a newline is still returned, and a file ending in "\n" yields no
        // empty extra line because pos_ then equals the size.
        qsizetype end = text_.indexOf('\n', pos_);
        const qsizetype next = end < 0 ? text_.size() : end + 1;
        if (end < 0)
            end = text_.size();
        line = text_.sliced(pos_, end - pos_);
        // Strips the CR of a CR LF ending so values at the end of the line still scan.
        if (line.endsWith('\r'))
            line.chop(1);
        pos_ = next;
        return true;
    }

    // The number of the last line read (from 1).
    int Number() const { return number_; }
    // Whether a line was asked for past the end.
    bool RanOut() const { return ranOut_; }

private:
    QByteArrayView text_;
    qsizetype pos_ = 0;
    int number_ = 0;
    bool ranOut_ = false;
};

// ---- The ".cal" text reader ------------------------------------------------

class TextCalibrationReader {
public:
    // Writes into the caller's record while it parses, so a failed read leaves it partly
    // overwritten on top of the bytes ReadCalibration preset.
    TextCalibrationReader(QByteArrayView content, CALIBRATION_RECORD_TYPE &record)
        : lines_(content), record_(record)
    {
    }

    // True on failure.
    bool Read(bool &gyroPresent)
    {
        // These defaults are set before any line is read, so even a record from a failed read has
        // its kind and a format version.
        gyroPresent = false;
        record_.Kind = CALIBRATION_KIND_TEXT;
        record_.SerialNumber[0] = 0;
        record_.FormatVersion = 2.0f;

        QByteArrayView line;
        // Skips the warning and "Date:" lines that CalibrationText writes; their text is never
        // checked.
        if (!Skip(2) || !lines_.Next(line))
            return true;
        qsizetype pos = 0;
        uint32_t stamp = 0;
        // The stamp is required; the version after it is optional and stays 2.0 when missing, as
        // in "0000012345 2.00 (don't delete …)".
        if (!ScanUnsigned32(line, pos, stamp))
            return true;
        record_.TimeStamp = stamp;
        double version = 0;
        if (ScanDouble(line, pos, version))
            record_.FormatVersion = static_cast<float>(version);
        record_.Flags = 0;

        // Skips the "Matrix:" header. Each of the next three rows holds either 9 numbers (linear,
        // quadratic and cubic terms) or 3 (linear only).
        if (!Skip(1))
            return true;
        for (int i = 0; i < 3; ++i) {
            double v[9];
            if (!lines_.Next(line))
                return true;
            // At most 9 are scanned, so a row with more numbers counts as 9; a count from 4 to 8
            // fails the read.
            const int count = ScanDoubles(line, v, 9);
            if (count == 9) {
                for (int j = 0; j < 3; ++j) {
                    record_.AccelMatrix[i][j] = v[j];
                    record_.AccelQuadratic[i][j] = v[3 + j];
                    record_.AccelCubic[i][j] = v[6 + j];
                }
            } else if (count == 3) {
                for (int j = 0; j < 3; ++j) {
                    record_.AccelMatrix[i][j] = v[j];
                    record_.AccelQuadratic[i][j] = 0.0;
                    record_.AccelCubic[i][j] = 0.0;
                }
                // Any one row with 3 numbers marks the whole record linear.
                record_.Flags = static_cast<int16_t>(record_.Flags | CALIBRATION_LINEAR);
            } else {
                return true;
            }
        }

        double v[7];
        // Each section below is a header line, whose text is skipped unchecked, followed by lines
        // that must hold exactly the expected count of leading numbers; extra numbers on a line
        // are ignored.
        if (!Skip(1) || !ValueLine(v, 3))
            return true;
        for (int i = 0; i < 3; ++i)
            record_.AccelOffset[i] = v[i];
        if (!Skip(1))
            return true;
        for (int i = 0; i < 3; ++i) {
            if (!ValueLine(v, 4))
                return true;
            for (int j = 0; j < 4; ++j)
                record_.AccelTempPoly[i][j] = v[j];
        }
        if (!Skip(1) || !ValueLine(v, 2))
            return true;
        record_.TempScale = v[0];
        record_.TempOffset = v[1];
        if (!Skip(1) || !ValueLine(v, 1))
            return true;
        record_.MagRefTemperature = v[0];
        // One row of MagMatrix is 3 doubles, 24 bytes; the seven MagLine calls take the rows in
        // the order CalibrationText writes them.
        constexpr std::size_t kRow = 3 * sizeof(double);
        if (!MagLine(offsetof(CALIBRATION_RECORD_TYPE, MagGain)) ||
            !MagLine(offsetof(CALIBRATION_RECORD_TYPE, MagGainTempCo)) ||
            !MagLine(offsetof(CALIBRATION_RECORD_TYPE, MagBias)) ||
            !MagLine(offsetof(CALIBRATION_RECORD_TYPE, MagBiasTempCo)) ||
            !MagLine(offsetof(CALIBRATION_RECORD_TYPE, MagMatrix)) ||
            !MagLine(offsetof(CALIBRATION_RECORD_TYPE, MagMatrix) + kRow) ||
            !MagLine(offsetof(CALIBRATION_RECORD_TYPE, MagMatrix) + 2 * kRow))
            return true;
        if (!Skip(1) || !ValueLine(v, 1))
            return true;
        record_.MagScale = v[0];

        // Axis lines have the form "X:+Y": the character at 2 is the sign and the one at 3 the
        // mapped axis. Example: "Y:-X" gives sign -1.0 and axis 0; any character other than '+' at
        // 2 counts as minus.
        for (int k = 0; k < 3; ++k) {
            if (!lines_.Next(line) || line.size() < 4)
                return true;
            const int axis = line[3] - 'X';
            if (axis < 0 || axis > 2)
                return true; // the station math would index with it
            record_.MagAxisSign[k] = line[2] == '+' ? 1.0 : -1.0;
            record_.MagAxisMap[k] = static_cast<int16_t>(axis);
        }

        // "R:" line: exactly 1.0 selects the "R" axis convention; "C:" must hold a number.
        if (!lines_.Next(line))
            return true;
        // rPos starts at 2 to step over "R:". A missing or non-numeric value, or any value other
        // than 1.0, leaves the flag clear instead of failing.
        qsizetype rPos = 2;
        double r = 0;
        if (line.size() > 2 && ScanDouble(line, rPos, r) && r == 1.0)
            record_.Flags = static_cast<int16_t>(record_.Flags | CALIBRATION_R_AXES);
        if (!lines_.Next(line))
            return true;
        qsizetype cPos = 2;
        double c = 0;
        // The "C:" value must scan but is not stored.
        if (line.size() <= 2 || !ScanDouble(line, cPos, c))
            return true;

        record_.TextMarker = 255;
        // Marked as having no gyro section until ReadGyroSection succeeds, so a file that ends
        // here still reads successfully.
        record_.NoGyroSection = 1;

        QByteArrayView title;
        QByteArrayView scales;
        // A missing or blank title or scale line means the file has no gyro section, which is a
        // successful read.
        if (!lines_.Next(title) || title.trimmed().isEmpty() || !lines_.Next(scales)
            || scales.trimmed().isEmpty())
            return false; // no gyro section
        return ReadGyroSection(scales, gyroPresent);
    }

    // What stopped a failed read.
    QString Problem() const
    {
        if (lines_.RanOut())
            return QStringLiteral("it ends after line %1, before the calibration is complete").arg(lines_.Number());
        return QStringLiteral("line %1 is not what a calibration file holds there").arg(lines_.Number());
    }

private:
    // Skipped lines are not checked, so only running out of lines makes this fail.
    bool Skip(int count)
    {
        QByteArrayView line;
        for (int i = 0; i < count; ++i)
            if (!lines_.Next(line))
                return false;
        return true;
    }

    // ScanDoubles stops at `count`, so a line with more numbers passes and a line with fewer
    // fails.
    bool ValueLine(double *values, int count)
    {
        QByteArrayView line;
        return lines_.Next(line) && ScanDoubles(line, values, count) == count;
    }

    // Three values into the record's doubles at `offset` (copied: the
    // record is packed, its members are not aligned).
    bool MagLine(std::size_t offset)
    {
        double v[3];
        if (!ValueLine(v, 3))
            return false;
        std::memcpy(reinterpret_cast<char *>(&record_) + offset, v, sizeof v);
        return true;
    }

    // The count of numbers on the scale line sets the sensor count. Example: 6 scales set
    // SIX_GYROS, then the offsets line must hold 6 values, a header line follows, then 6 cosine
    // lines of 3 values each; any count other than 3, 6 or 7 fails.
    bool ReadGyroSection(QByteArrayView scaleLine, bool &gyroPresent)
    {
        double scales[7];
        const int sensors = ScanDoubles(scaleLine, scales, 7);
        if (sensors != 3 && sensors != 6 && sensors != 7)
            return true;
        if (sensors == 6)
            record_.Flags = static_cast<int16_t>(record_.Flags | CALIBRATION_SIX_GYROS);
        if (sensors == 7)
            record_.Flags = static_cast<int16_t>(record_.Flags | CALIBRATION_SEVEN_GYROS);
        for (int k = 0; k < sensors; ++k)
            record_.GyroScale[k] = scales[k];

        double offsets[7];
        if (!ValueLine(offsets, sensors))
            return true;
        for (int k = 0; k < sensors; ++k) {
            // Three-sensor records keep offsets and cosines in their own fields, separate from the
            // ones the six and seven sensor layouts use.
            if (sensors == 3)
                record_.GyroOffset3[k] = offsets[k];
            else
                record_.GyroOffset[k] = offsets[k];
        }
        if (!Skip(1))
            return true;
        for (int k = 0; k < sensors; ++k) {
            double v[3];
            if (!ValueLine(v, 3))
                return true;
            for (int j = 0; j < 3; ++j) {
                if (sensors == 3)
                    record_.GyroCosines3[k][j] = v[j];
                else
                    record_.GyroCosines[k][j] = v[j];
            }
        }
        // Cleared only after every gyro line has been read, so a failure part way leaves the
        // section marked absent.
        record_.NoGyroSection = 0;
        gyroPresent = true;
        return false;
    }

    LineReader lines_;
    CALIBRATION_RECORD_TYPE &record_;
};

// Missing means the name is absent, Read means the record was filled, and Failed means the file
// exists but could not be opened, read or parsed.
enum class FileRead { Missing, Read, Failed };

// Reads a calibration file. A file that exists but cannot be opened or read
// counts as a failed read, never as a missing one; `reason` then says why:
// the file itself (platform/InputFile.h) or what is wrong in its content.
FileRead ReadCalibrationFile(const QString &path, CALIBRATION_RECORD_TYPE &record, bool fill,
                             uint32_t &fillerState, QString *reason)
{
    // Cleared first, so the reason is empty on a Missing or Read result.
    reason->clear();
    if (!platform::NameTaken(path)) // a link to nowhere is there, yet unreadable
        return FileRead::Missing;
    QFile file(path);
    if (!OpenInputFile(file, CALIBRATION_FILE, reason))
        return FileRead::Failed;
    // A read error after opening still counts as a failed read; the device's error text becomes
    // the reason.
    const QByteArray content = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return FileRead::Failed;
    }
    // Whether the file held a gyro section is not passed on here.
    bool gyroPresent = false;
    return ReadCalibration(content, record, fill, fillerState, &gyroPresent, reason) ? FileRead::Failed
                                                                                     : FileRead::Read;
}

// The message of a calibration file that failed to read, with the reason
// when there is one.
QString ReadFailure(const char *kind, const QString &path, const QString &reason)
{
    // Example: kind ".cal", a path and the reason "the file is empty" give "Error reading (.cal)
    // calibration file <path>: the file is empty".
    QString text = QStringLiteral("Error reading (%1) calibration file ").arg(QLatin1String(kind)) + path;
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    return text;
}

void LogCalibrationReason(const QString &reason)
{
    // Logs with this file's name and line as the source.
    LogToFile(reason, QStringLiteral("lib/common/NQ5Calib"), __LINE__, MaxLogSize);
}

} // namespace

// ---- Record helpers ---------------------------------------------------------

QByteArray CalibrationBytes(const CALIBRATION_RECORD_TYPE &record)
{
    // The raw packed bytes, CALIBRATION_RECORD_SIZE of them; the binary file and the ":CA" lines
    // are both built from these.
    return QByteArray(reinterpret_cast<const char *>(&record), CALIBRATION_RECORD_SIZE);
}

bool CalibrationFromBytes(QByteArrayView bytes, CALIBRATION_RECORD_TYPE &record)
{
    // Only an exact size is accepted; otherwise the record is left as it was.
    if (bytes.size() != CALIBRATION_RECORD_SIZE)
        return false;
    std::memcpy(&record, bytes.data(), CALIBRATION_RECORD_SIZE);
    return true;
}

void FillCalibration(CALIBRATION_RECORD_TYPE &record, uint8_t value)
{
    std::memset(&record, value, CALIBRATION_RECORD_SIZE);
}

int GyroSensorCount(const CALIBRATION_RECORD_TYPE &record)
{
    // Six is tested first, so a record carrying both gyro flags counts 6; neither flag means 3.
    if (record.Flags & CALIBRATION_SIX_GYROS)
        return 6;
    if (record.Flags & CALIBRATION_SEVEN_GYROS)
        return 7;
    return 3;
}

bool UsesRAxes(const CALIBRATION_RECORD_TYPE &record)
{
    // NO_NEGATION overrides R_AXES: a record with both does not use the "R" axes.
    return (record.Flags & CALIBRATION_R_AXES) && !(record.Flags & CALIBRATION_NO_NEGATION);
}

bool HoldsNoCalibration(const CALIBRATION_RECORD_TYPE &record)
{
    uint32_t word;
    // Copied out because the record is packed. The result is true when all four bytes at this
    // offset are 0xFF, the value ReadCalibration presets when `fill` is false and nothing writes
    // over them.
    std::memcpy(&word, reinterpret_cast<const char *>(&record) + 3184, sizeof word);
    return word == 0xFFFFFFFFu;
}

namespace {
template <typename T>
bool AllFinite(const T &values)
{
    // A scalar is tested directly and a container recurses into its elements, so a 3 by 3 matrix
    // of rows is checked value by value.
    if constexpr (std::is_floating_point_v<T>)
        return std::isfinite(values);
    else
        return std::all_of(values.begin(), values.end(), [](const auto &v) { return AllFinite(v); });
}
} // namespace

namespace {
// The byte offset of the first of `count` doubles from `offset` that is no
// finite number, -1 when all are.
int FirstNonFinite(const CALIBRATION_RECORD_TYPE &record, std::size_t offset, std::size_t count)
{
    for (std::size_t i = 0; i < count; ++i) {
        double value;
        // Copied because the packed record's doubles may be unaligned; 8 is the size of one
        // double, and the result is a byte offset into the record.
        std::memcpy(&value, reinterpret_cast<const char *>(&record) + offset + 8 * i, sizeof value);
        if (!std::isfinite(value))
            return static_cast<int>(offset + 8 * i);
    }
    return -1;
}

// Expands to a member's offset and the count of doubles in it; for a 3 by 3 member of doubles that
// is 72 / 8 = 9.
#define VALUES(member) offsetof(CALIBRATION_RECORD_TYPE, member), sizeof(CALIBRATION_RECORD_TYPE::member) / 8

// The byte offset of the first value the station math or the fits use that
// is no finite number, -1 when there is none.
int FirstNonFiniteValue(const CALIBRATION_RECORD_TYPE &record)
{
    // Groups checked whatever the flags say.
    const struct {
        std::size_t offset, count;
    } always[] = {{VALUES(AccelMatrix)},   {VALUES(AccelOffset)},       {VALUES(AccelTempPoly)}, {VALUES(MagGain)},
                  {VALUES(MagGainTempCo)}, {VALUES(MagBias)},           {VALUES(MagBiasTempCo)}, {VALUES(MagMatrix)},
                  {VALUES(MagRefTemperature)}, {VALUES(MagScale)},      {VALUES(TempScale)},     {VALUES(TempOffset)},
                  {VALUES(MagAxisSign)}};
    for (const auto &group : always)
        if (const int at = FirstNonFinite(record, group.offset, group.count); at >= 0)
            return at;
    // A linear record's quadratic and cubic terms are not used, so they are checked only for a
    // non-linear record.
    if (!(CALIBRATION_VALUE(record, Flags) & CALIBRATION_LINEAR))
        for (const auto &group : {std::pair{VALUES(AccelQuadratic)}, std::pair{VALUES(AccelCubic)}})
            if (const int at = FirstNonFinite(record, group.first, group.second); at >= 0)
                return at;
    // Gyro values matter only when the gyro section is present.
    if (record.NoGyroSection != 0)
        return -1;
    const std::size_t sensors = static_cast<std::size_t>(GyroSensorCount(record));
    // GyroScale is given an explicit count because only the first `sensors` entries are in use.
    const std::size_t scales = offsetof(CALIBRATION_RECORD_TYPE, GyroScale);
    if (sensors == 3) {
        for (const auto &group : {std::pair<std::size_t, std::size_t>{scales, 3}, std::pair{VALUES(GyroOffset3)},
                                  std::pair{VALUES(GyroCosines3)}})
            if (const int at = FirstNonFinite(record, group.first, group.second); at >= 0)
                return at;
        return -1;
    }
    // Each of the 6 or 7 sensors has one scale, one offset and three cosines, so the cosines span
    // 3 * sensors doubles.
    for (const auto &group : {std::pair{scales, sensors},
                              std::pair{offsetof(CALIBRATION_RECORD_TYPE, GyroOffset), sensors},
                              std::pair{offsetof(CALIBRATION_RECORD_TYPE, GyroCosines), 3 * sensors}})
        if (const int at = FirstNonFinite(record, group.first, group.second); at >= 0)
            return at;
    return -1;
}
#undef VALUES
} // namespace

bool CalibrationValuesFinite(const CALIBRATION_RECORD_TYPE &record)
{
    return FirstNonFiniteValue(record) < 0;
}

bool MagAxisMapValid(const CALIBRATION_RECORD_TYPE &record)
{
    for (int k = 0; k < 3; ++k)
        if (record.MagAxisMap[k] < 0 || record.MagAxisMap[k] > 2)
            return false;
    return true;
}

CalibrationRecordDamage RecordDamage(const CALIBRATION_RECORD_TYPE &record)
{
    // Checked before the values, so a bad axis map is the damage reported even when values are
    // also not finite.
    const auto axes = CALIBRATION_VALUE(record, MagAxisMap);
    for (int k = 0; k < 3; ++k)
        if (axes[k] < 0 || axes[k] > 2)
            return {static_cast<int>(offsetof(CALIBRATION_RECORD_TYPE, MagAxisMap)) + 2 * k,
                    QStringLiteral("magnetometer axis %1 mapped to %2, where the axes are 0 to 2 (X, Y, Z)")
                        .arg(QLatin1Char(static_cast<char>('X' + k)))
                        .arg(axes[k])};
    if (const int at = FirstNonFiniteValue(record); at >= 0)
        return {at, QStringLiteral("a value that is not a finite number")};
    // An empty result: the record shows neither kind of damage.
    return {};
}

// ---- Filler bytes -----------------------------------------------------------

namespace {
constexpr uint32_t FillerModulus = 65521; // prime
constexpr uint32_t FillerMultiplier = 17; // a primitive root: full period
constexpr uint32_t FillerDefaultSeed = 4660;
constexpr uint32_t FillerXor = 0x5A;
} // namespace

void SeedFiller(uint32_t &fillerState, QStringView serial)
{
    // The digits after the first four characters of the serial become the seed. Example: "ABCD123"
    // gives 123, and (123 ^ 0x5A) % 65521 = 33; a serial of 4 characters or fewer, or no digits
    // there, gives the default seed.
    uint32_t seed = 0;
    if (serial.size() >= 5) {
        const QByteArray digits = serial.sliced(4).toLatin1();
        qsizetype pos = 0;
        // Digits are read up to the first non-digit, so "12X" seeds with 12.
        if (!ScanUnsigned32(digits, pos, seed))
            seed = 0;
    }
    if (seed == 0)
        seed = FillerDefaultSeed;
    fillerState = (seed ^ FillerXor) % FillerModulus;
    // A zero state would stay zero under multiplication, so it is replaced.
    if (fillerState == 0)
        fillerState = FillerDefaultSeed;
}

uint8_t NextFillerByte(uint32_t &fillerState)
{
    // Resets any state outside 1 to 65520 so the sequence never sticks at zero or starts out of
    // range.
    if (fillerState == 0 || fillerState >= FillerModulus)
        fillerState = FillerDefaultSeed;
    // Multiplicative generator; the low byte of each state is the filler byte. Example: state 33
    // becomes 33 * 17 = 561, which yields byte 49.
    fillerState = (fillerState * FillerMultiplier) % FillerModulus;
    return static_cast<uint8_t>(fillerState & 0xFF);
}

// ---- Text file ----------------------------------------------------------------

QByteArray CalibrationText(const CALIBRATION_RECORD_TYPE &record)
{
    // Every fixed-form value in the text gets a sign, as the "%+W.Pf" forms would give.
    const auto fixed = [](int width, int precision) {
        return [=](QByteArray &out, double v) { AppendFixed(out, v, width, precision, true); };
    };
    const auto sci = [](int width, int precision) {
        return [=](QByteArray &out, double v) { AppendScientific(out, v, width, precision); };
    };
    QByteArray out;
    // TextCalibrationReader skips these first two lines and reads the stamp line after them.
    out.append("WARNING: DO NOT MODIFY THIS FILE UNLESS INSTRUCTED\n");
    out.append("Date:\n");
    {
        char stamp[16];
        // The stamp is zero-padded to 10 digits, the most a 32-bit unsigned number needs. Example:
        // 12345 is written as "0000012345".
        const auto r = std::to_chars(stamp, stamp + sizeof stamp, CALIBRATION_VALUE(record, TimeStamp));
        const qsizetype length = r.ptr - stamp;
        out.append(10 - std::min<qsizetype>(10, length), '0');
        out.append(stamp, length);
        out.append(' ');
        // Width 0 and no plus: version 2.0 is written as "2.00".
        AppendFixed(out, static_cast<double>(CALIBRATION_VALUE(record, FormatVersion)), 0, 2, false);
        out.append(" (don't delete this second number!)\n");
    }
    const int16_t flags = CALIBRATION_VALUE(record, Flags);
    // A linear record writes only 3 numbers per matrix row, which the reader takes as linear
    // again.
    const bool linear = flags & CALIBRATION_LINEAR;
    out.append("Matrix:\n");
    for (int i = 0; i < 3; ++i) {
        const auto matrix = CALIBRATION_VALUE(record, AccelMatrix)[i];
        AppendRow(out, matrix.data(), 3, fixed(11, 8));
        if (!linear) {
            const auto quadratic = CALIBRATION_VALUE(record, AccelQuadratic)[i];
            const auto cubic = CALIBRATION_VALUE(record, AccelCubic)[i];
            out.append(' ');
            AppendRow(out, quadratic.data(), 3, sci(12, 5));
            out.append(' ');
            AppendRow(out, cubic.data(), 3, sci(12, 5));
        }
        out.append('\n');
    }
    out.append("Offsets:\n");
    AppendRow(out, CALIBRATION_VALUE(record, AccelOffset).data(), 3, fixed(11, 8));
    out.append('\n');
    out.append("Temperature calibration polynomials:\n");
    for (int i = 0; i < 3; ++i) {
        AppendRow(out, CALIBRATION_VALUE(record, AccelTempPoly)[i].data(), 4, fixed(10, 7));
        out.append('\n');
    }
    out.append("Temperature sensor calibration (default: -89.05 164.34):\n");
    const double temperature[2] = {CALIBRATION_VALUE(record, TempScale), CALIBRATION_VALUE(record, TempOffset)};
    AppendRow(out, temperature, 2, fixed(8, 2));
    out.append('\n');
    out.append("Calibration for magnetometer:\n");
    // Width 0 and 6 decimals without a sign, as the reader's single-value line expects.
    AppendFixed(out, CALIBRATION_VALUE(record, MagRefTemperature), 0, 6, false);
    out.append('\n');
    // The seven rows go out in the order the reader's MagLine calls take them.
    for (const auto &row : {CALIBRATION_VALUE(record, MagGain), CALIBRATION_VALUE(record, MagGainTempCo), CALIBRATION_VALUE(record, MagBias),
                            CALIBRATION_VALUE(record, MagBiasTempCo), CALIBRATION_VALUE(record, MagMatrix)[0],
                            CALIBRATION_VALUE(record, MagMatrix)[1], CALIBRATION_VALUE(record, MagMatrix)[2]}) {
        AppendRow(out, row.data(), 3, fixed(11, 8));
        out.append('\n');
    }
    out.append("Scale factor for magnetometer (in nT/volt)\n");
    AppendFixed(out, CALIBRATION_VALUE(record, MagScale), 0, 6, false);
    out.append('\n');
    const auto signs = CALIBRATION_VALUE(record, MagAxisSign);
    const auto axes = CALIBRATION_VALUE(record, MagAxisMap);
    for (int k = 0; k < 3; ++k) {
        out.append(static_cast<char>('X' + k));
        out.append(':');
        // A sign of zero is written as '-', which the reader reads back as -1.0.
        out.append(signs[k] > 0 ? '+' : '-');
        // Map values 0 to 2 give the letters X to Z that the reader turns back into 0 to 2.
        out.append(static_cast<char>('X' + axes[k]));
        out.append('\n');
    }
    // The reader sets R_AXES again only for exactly 1.0; the "C:" value is always 0.0.
    out.append((flags & CALIBRATION_R_AXES) ? "R: 1.0\n" : "R: 0.0\n");
    out.append("C: 0.0\n");
    // Without a gyro section the text ends here, and the reader then keeps NoGyroSection at 1.
    if (record.NoGyroSection != 0)
        return out;

    out.append("Gyro Scale and offset (QX3: V/rad/s and V; QX4: counts/rad/sec and counts)\n");
    const int sensors = GyroSensorCount(record);
    const auto scales = CALIBRATION_VALUE(record, GyroScale);
    // Three-sensor records use the fixed form and their own offset and cosine fields.
    if (sensors == 3) {
        AppendRow(out, scales.data(), 3, fixed(12, 9));
        out.append('\n');
        AppendRow(out, CALIBRATION_VALUE(record, GyroOffset3).data(), 3, fixed(12, 9));
        out.append('\n');
        out.append("Cosines from Rate tests (sensors A, B, C)\n");
        for (int k = 0; k < 3; ++k) {
            AppendRow(out, CALIBRATION_VALUE(record, GyroCosines3)[k].data(), 3, fixed(12, 9));
            out.append('\n');
        }
        return out;
    }
    // Six and seven sensor records write scales and offsets in scientific form.
    AppendRow(out, scales.data(), sensors, sci(16, 9));
    out.append('\n');
    AppendRow(out, CALIBRATION_VALUE(record, GyroOffset).data(), sensors, sci(16, 9));
    out.append('\n');
    out.append(sensors == 6 ? "Cosines from Rate tests (sensors Z, A, B, C, Y, X)\n"
                            : "Cosines from Rate tests (sensors Z, A, B, C, Y, X, ZH)\n");
    for (int k = 0; k < sensors; ++k) {
        AppendRow(out, CALIBRATION_VALUE(record, GyroCosines)[k].data(), 3, fixed(12, 9));
        out.append('\n');
    }
    return out;
}

int WriteCalibrationText(QIODevice &out, const CALIBRATION_RECORD_TYPE &record)
{
    // Line by line, so a failure stops with the lines before it in the file.
    const QByteArray text = CalibrationText(record);
    qsizetype pos = 0;
    while (pos < text.size()) {
        // Every line CalibrationText writes ends in '\n', so the search always finds an end and
        // each line is written whole; the result is 0 on success and 1 when a write falls short.
        const qsizetype end = text.indexOf('\n', pos) + 1;
        if (out.write(text.constData() + pos, end - pos) != end - pos)
            return 1;
        pos = end;
    }
    return 0;
}

// ---- Reading ----------------------------------------------------------------

bool ReadCalibration(QByteArrayView content, CALIBRATION_RECORD_TYPE &record, bool fill,
                     uint32_t &fillerState, bool *gyroPresent, QString *problem)
{
    // Presets every byte, including ones no format field fills: with `fill` the bytes come from
    // the filler sequence, so they follow from the seeded state; otherwise each byte is 0xFF.
    auto *bytes = reinterpret_cast<unsigned char *>(&record);
    for (int i = 0; i < CALIBRATION_RECORD_SIZE; ++i)
        bytes[i] = fill ? NextFillerByte(fillerState) : 0xFF;
    bool gyro = false;
    if (gyroPresent)
        *gyroPresent = false;
    // Returns true so a failure can be returned in one statement.
    const auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return true;
    };
    if (content.isEmpty())
        return fail(QStringLiteral("the file is empty"));

    // The first byte decides the format: either binary kind takes the binary path, and anything
    // else is parsed as text.
    const char kind = content[0];
    if (kind == CALIBRATION_KIND_OLD_BINARY || kind == CALIBRATION_KIND_BINARY) {
        if (content.size() < CALIBRATION_RECORD_SIZE) // never a record padded with filler
            return fail(QStringLiteral("it holds %1 bytes where a binary calibration holds %2")
                            .arg(content.size())
                            .arg(CALIBRATION_RECORD_SIZE));
        // Bytes past one record are ignored.
        std::memcpy(&record, content.data(), CALIBRATION_RECORD_SIZE);
        // The station math would index with the axis map.
        if (const CalibrationRecordDamage damage = RecordDamage(record); damage.Found())
            return fail(QStringLiteral("byte %1: %2").arg(damage.Offset).arg(damage.Reason));
        // Old binary records get a format version from their gyro flag and are marked as having no
        // gyro section, so gyro stays false.
        if (kind == CALIBRATION_KIND_OLD_BINARY) {
            record.FormatVersion = (record.Flags & CALIBRATION_SIX_GYROS) ? 2.0f : 1.0f;
            record.NoGyroSection = 255;
        } else {
            gyro = record.NoGyroSection == 0;
        }
        if (gyroPresent)
            *gyroPresent = gyro;
        return false;
    }

    // The text reader reports gyro presence even when it fails, and the caller receives that
    // value.
    TextCalibrationReader reader(content, record);
    const bool failed = reader.Read(gyro);
    if (gyroPresent)
        *gyroPresent = gyro;
    if (failed)
        return fail(reader.Problem());
    return false;
}

// ---- Binary file ------------------------------------------------------------

void StampCalibration(CALIBRATION_RECORD_TYPE &record, QStringView serial)
{
    // At most 8 bytes of the serial are copied, followed by a terminating zero.
    QByteArray text = serial.toUtf8().left(100).left(8);
    std::memcpy(record.SerialNumber, text.constData(), text.size());
    record.SerialNumber[text.size()] = 0;
    // The stamped record is marked as binary with version 2.0, as a ".calb" file holds it.
    record.Kind = CALIBRATION_KIND_BINARY;
    record.FormatVersion = 2.0f;
}

int WriteCalibrationBinary(QIODevice &out, QStringView serial, CALIBRATION_RECORD_TYPE &record)
{
    // Stamps the caller's record itself, then writes it; returns 0 when every byte was written and
    // 1 otherwise.
    StampCalibration(record, serial);
    return out.write(CalibrationBytes(record)) == CALIBRATION_RECORD_SIZE ? 0 : 1;
}

bool IsValidCalibrationSerial(QStringView serial)
{
    // 1 to 8 ASCII letters, digits, '-' or '_', so the serial is usable as a file name and fits
    // the 8 bytes StampCalibration copies.
    if (serial.isEmpty() || serial.size() > 8)
        return false;
    return std::all_of(serial.begin(), serial.end(), [](QChar c) {
        const char16_t u = c.unicode();
        return (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-'
               || u == '_';
    });
}

QString CalibrationFilePath(const QString &folder, QStringView serial, QStringView extension)
{
    QString path = folder;
    // Adds a '/' unless the folder is empty or already ends in one. Example: "cal", "T123" and
    // ".cal" give "cal/T123.cal"; an empty folder gives "T123.cal".
    if (!path.isEmpty() && !path.endsWith(u'/'))
        path += u'/';
    path += serial;
    path += extension;
    return path;
}

CalibrationSave SaveCalibrationFile(const QString &folder, QStringView serial, CALIBRATION_RECORD_TYPE &record,
                                    QString *reason)
{
    if (!IsValidCalibrationSerial(serial)) {
        if (reason)
            *reason = QStringLiteral("invalid tool serial number for a file name");
        return CalibrationSave::NotWritten;
    }
    const QString path = CalibrationFilePath(folder, serial, u".calb");
    StampCalibration(record, serial);
    const QByteArray bytes = CalibrationBytes(record);
    // The reason comes from ReplaceFile when the write fails.
    if (!platform::ReplaceFile(path, bytes, reason))
        return CalibrationSave::NotWritten;
    QFile check(path);
    QString unread;
    // The written file must read back byte for byte; a mismatch is reported as NotReadBack,
    // separate from a write that failed outright, and the open error text is dropped for a message
    // naming the path.
    if (!OpenInputFile(check, CALIBRATION_FILE, &unread) || check.readAll() != bytes) {
        if (reason)
            *reason = QStringLiteral("%1 does not read back as written").arg(path);
        return CalibrationSave::NotReadBack;
    }
    return CalibrationSave::Saved;
}

// ---- Comparison -------------------------------------------------------------

bool ValuesDiffer(double a, double b)
{
    // Equal values, including +0.0 and -0.0, never differ.
    if (a == b)
        return false;
    // A NaN differs from any number but not from another NaN.
    if (std::isnan(a) || std::isnan(b))
        return !(std::isnan(a) && std::isnan(b));
    // Relative difference against the sum. Example: 1.0 and 1.0000001 give 1e-7 / 2.0000001, about
    // 5e-8, below 1e-7, so they count as equal.
    const double d = b - a;
    const double s = b + a;
    // A zero sum with unequal values means a = -b, which always differs.
    if (s == 0.0)
        return d != 0.0;
    return std::fabs(d / s) > 1e-7;
}

int CompareCalibrations(const CALIBRATION_RECORD_TYPE &first, const CALIBRATION_RECORD_TYPE &second)
{
    // Deliberately unsigned, as the stamp is stored: read as a signed 32-bit
    // number, a stamp from 2038-01-19 on would be negative and count as older
    // than every earlier one. Processing and field program share this one
    // comparison, so they always pick the same calibration.
    if (first.TimeStamp != second.TimeStamp)
        return first.TimeStamp < second.TimeStamp ? CALIBRATION_FIRST_OLDER : CALIBRATION_FIRST_NEWER;

    // When either record carries NO_NEGATION, only the LINEAR bit has to match; otherwise every
    // flag bit does.
    const bool eitherNoNegation = (first.Flags | second.Flags) & CALIBRATION_NO_NEGATION;
    const int16_t flagMask = eitherNoNegation ? CALIBRATION_LINEAR : static_cast<int16_t>(-1);
    if ((first.Flags & flagMask) != (second.Flags & flagMask))
        return CALIBRATIONS_DIFFER_SAME_STAMP;

    bool differ = false;
    // Once differ is set, the later checks skip ValuesDiffer.
    const auto check = [&differ](double a, double b) { differ = differ || ValuesDiffer(a, b); };
    // LINEAR is compared under either mask, so both records agree on it here.
    const bool linear = first.Flags & CALIBRATION_LINEAR;
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) {
            check(first.AccelMatrix[i][j], second.AccelMatrix[i][j]);
            if (!linear) {
                check(first.AccelQuadratic[i][j], second.AccelQuadratic[i][j]);
                check(first.AccelCubic[i][j], second.AccelCubic[i][j]);
            }
        }
        check(first.AccelOffset[i], second.AccelOffset[i]);
    }
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 4; ++j)
            check(first.AccelTempPoly[i][j], second.AccelTempPoly[i][j]);
    for (int i = 0; i < 3; ++i) {
        check(first.MagGain[i], second.MagGain[i]);
        check(first.MagGainTempCo[i], second.MagGainTempCo[i]);
        check(first.MagBias[i], second.MagBias[i]);
        check(first.MagBiasTempCo[i], second.MagBiasTempCo[i]);
        for (int j = 0; j < 3; ++j)
            check(first.MagMatrix[i][j], second.MagMatrix[i][j]);
    }
    check(first.MagScale, second.MagScale);
    check(first.MagRefTemperature, second.MagRefTemperature);
    for (int k = 0; k < 3; ++k) {
        differ = differ || first.MagAxisMap[k] != second.MagAxisMap[k];
        check(first.MagAxisSign[k], second.MagAxisSign[k]);
    }
    // A gyro section in only one of the records makes them differ at once.
    if ((first.NoGyroSection == 0) != (second.NoGyroSection == 0))
        return CALIBRATIONS_DIFFER_SAME_STAMP;
    if (first.NoGyroSection == 0) {
        // The sensor count comes from the first record.
        const int sensors = GyroSensorCount(first);
        for (int k = 0; k < sensors; ++k) {
            check(first.GyroScale[k], second.GyroScale[k]);
            if (sensors == 3) {
                check(first.GyroOffset3[k], second.GyroOffset3[k]);
                for (int j = 0; j < 3; ++j)
                    check(first.GyroCosines3[k][j], second.GyroCosines3[k][j]);
            } else {
                check(first.GyroOffset[k], second.GyroOffset[k]);
                for (int j = 0; j < 3; ++j)
                    check(first.GyroCosines[k][j], second.GyroCosines[k][j]);
            }
        }
    }
    return differ ? CALIBRATIONS_DIFFER_SAME_STAMP : CALIBRATIONS_SAME;
}

// ---- Finding a tool's calibration files -------------------------------------

namespace {

int LoadCalibrationFiles(const QString &folder, const QString &serial, QString &message,
                         const CalibrationFileOptions &options, uint32_t &fillerState,
                         CALIBRATION_RECORD_TYPE &record, QString &readFrom, CalibrationFileUpdate &update,
                         QStringList *refused)
{
    if (!IsValidCalibrationSerial(serial)) {
        message = QStringLiteral("Invalid tool serial number \"%1\": a calibration file name needs 1 to 8 "
                                 "letters, digits, '-' or '_'")
                      .arg(serial);
        return CALIBRATION_LOAD_ERROR;
    }
    const QString calName = CalibrationFilePath(folder, serial, u".cal");
    const QString calbName = CalibrationFilePath(folder, serial, u".calb");
    const QString binName = CalibrationFilePath(folder, serial, u".bin");
    // Seeded before the ".cal" read, which consumes the filler state; the ".bin" read below
    // continues the same sequence.
    SeedFiller(fillerState, serial);

    CALIBRATION_RECORD_TYPE cal;
    CALIBRATION_RECORD_TYPE calb;
    QString reason;
    const FileRead calRead = ReadCalibrationFile(calName, cal, true, fillerState, &reason);
    // With a `refused` list a failed file is noted and loading goes on with the other one; without
    // it the failure ends the load.
    if (calRead == FileRead::Failed) {
        message = ReadFailure(".cal", calName, reason);
        if (!refused)
            return CALIBRATION_LOAD_ERROR;
        refused->append(message);
    }
    // The ".calb" read presets 0xFF rather than filler bytes.
    const FileRead calbRead = ReadCalibrationFile(calbName, calb, false, fillerState, &reason);
    if (calbRead == FileRead::Failed) {
        message = ReadFailure(".calb", calbName, reason);
        if (!refused)
            return CALIBRATION_LOAD_ERROR;
        refused->append(message);
    }
    const bool haveCal = calRead == FileRead::Read;
    const bool haveCalb = calbRead == FileRead::Read;
    // Files there but unreadable, with none readable beside them.
    if (!haveCal && !haveCalb && (calRead == FileRead::Failed || calbRead == FileRead::Failed))
        return CALIBRATION_LOAD_ERROR;
    bool haveBin = false;
    // The old ".bin" file is tried only when allowed and neither newer file was read; it is read
    // into `cal` and handled as a lone ".cal" would be.
    if (options.AllowOldBinary && !haveCal && !haveCalb) {
        const FileRead binRead = ReadCalibrationFile(binName, cal, true, fillerState, &reason);
        if (binRead == FileRead::Failed) {
            message = ReadFailure(".calb", binName, reason);
            return CALIBRATION_LOAD_ERROR;
        }
        haveBin = binRead == FileRead::Read;
    }
    if (!haveCal && !haveCalb && !haveBin) {
        message = options.AllowOldBinary
                      ? QStringLiteral("Could not open calibration file ") + calName + QStringLiteral(", ")
                            + binName + QStringLiteral(" or ") + calbName
                      : QStringLiteral("Could not open calibration file ") + calbName + QStringLiteral(" or ")
                            + calName;
        return CALIBRATION_NOT_FOUND;
    }

    // Passes options.Quiet on to ConfirmYesNo.
    const auto ask = [&options](const QString &text) {
        return ConfirmYesNo(text, nullptr, QString(), true, options.Quiet);
    };
    // The record the ".calb" file is to hold, stamped as it will hold it.
    const auto write = [&](bool convert) {
        StampCalibration(cal, serial);
        update.Write = true;
        update.Convert = convert;
        update.Record = cal;
    };
    update.Quiet = options.Quiet;

    // A lone ".calb" file needs no update.
    if (haveCalb && !haveCal) {
        record = calb;
        readFrom = calbName;
        return CALIBRATION_LOADED;
    }
    if (!haveCalb) {
        // A lone text or old binary file becomes a ".calb" file; the ".cal" file
        // goes only once the new file was written and read back.
        write(true);
        update.DeleteText = haveCal && options.DeleteSuperseded;
        record = cal;
        readFrom = haveCal ? calName : calbName;
        return CALIBRATION_LOADED;
    }

    // The ".cal" record is the first argument, so "first older" means the ".calb" file is the
    // newer one.
    switch (CompareCalibrations(cal, calb)) {
    case CALIBRATIONS_SAME:
        // The same calibration in both files: ".calb" is used and the ".cal" copy is removed when
        // deletion is allowed, with a notice.
        update.DeleteText = update.SayDeleted = options.DeleteSuperseded;
        record = calb;
        readFrom = calbName;
        return CALIBRATION_LOADED;
    // Answering yes takes the newer ".calb"; nothing is rewritten either way.
    case CALIBRATION_FIRST_OLDER: {
        const bool newer = ask(QStringLiteral("Found calibration ") + calbName
                               + QStringLiteral(" that is more recent than ") + calName
                               + QStringLiteral(".\nShould I use the more recent calibration?"));
        record = newer ? calb : cal;
        readFrom = newer ? calbName : calName;
        return CALIBRATION_LOADED;
    }
    // Declining keeps ".calb"; accepting takes ".cal" and, after a second yes, queues ".calb" to
    // be rewritten with it.
    case CALIBRATION_FIRST_NEWER:
        if (!ask(QStringLiteral("Found calibration ") + calName + QStringLiteral(" that is more recent than ")
                 + calbName + QStringLiteral(".\nShould I use the more recent calibration?"))) {
            record = calb;
            readFrom = calbName;
            return CALIBRATION_LOADED;
        }
        if (ask(QStringLiteral("Should I update the ") + calbName + QStringLiteral(" file to the newer version?")))
            write(false);
        record = cal;
        readFrom = calName;
        return CALIBRATION_LOADED;
    // Reached for the same stamp with different content; the user picks one file and nothing is
    // rewritten.
    default: {
        const bool latter = ask(QStringLiteral("Found calibration ") + calName + QStringLiteral(" different from ")
                                + calbName
                                + QStringLiteral(" but with the same time stamp.\nShould I use the latter file?"));
        record = latter ? calb : cal;
        readFrom = latter ? calbName : calName;
        return CALIBRATION_LOADED;
    }
    }
}

} // namespace

int UpdateCalibrationFiles(const QString &folder, const QString &serial, CalibrationFileUpdate &update,
                           QString &message)
{
    // Copies the pending update and resets the caller's, so the same update is never applied
    // twice.
    const CalibrationFileUpdate pending = update;
    update = CalibrationFileUpdate();
    const QString calName = CalibrationFilePath(folder, serial, u".cal");
    const QString calbName = CalibrationFilePath(folder, serial, u".calb");
    if (pending.Write) {
        CALIBRATION_RECORD_TYPE record = pending.Record;
        QString reason;
        const CalibrationSave saved = SaveCalibrationFile(folder, serial, record, &reason);
        // Any result other than Saved fails; a conversion whose write failed gets its own message,
        // and the detailed reason goes to the log instead of the message.
        if (saved != CalibrationSave::Saved) {
            message = (pending.Convert && saved == CalibrationSave::NotWritten
                           ? QStringLiteral("Could not open new-style calibration file ")
                           : QStringLiteral("Error saving calibration file "))
                      + calbName;
            LogCalibrationReason(reason);
            return CALIBRATION_LOAD_ERROR;
        }
    }
    // Only reached once any queued save succeeded, so ".cal" is never removed before ".calb" was
    // written and read back; the notice appears only when the removal worked and SayDeleted is
    // set.
    if (pending.DeleteText && platform::RemoveFile(calName) && pending.SayDeleted)
        ShowInformation(QStringLiteral("Deleted calibration file ") + calName
                            + QStringLiteral(" which is now superceded by file ") + calbName,
                        nullptr, QString(), pending.Quiet);
    return CALIBRATION_LOADED;
}

int LoadCalibration(const QString &folder, const QString &serial, QString &message,
                    const CalibrationFileOptions &options, uint32_t &fillerState,
                    CALIBRATION_RECORD_TYPE &record, QString *readFrom, CalibrationFileUpdate *deferred,
                    QStringList *refused)
{
    try {
        QString from;
        CalibrationFileUpdate update;
        CALIBRATION_RECORD_TYPE chosen;
        // Loads into a local record, so the caller's record changes only on success.
        int result =
            LoadCalibrationFiles(folder, serial, message, options, fillerState, chosen, from, update, refused);
        // With `deferred` the caller gets the update to apply later through
        // UpdateCalibrationFiles; otherwise it is applied now, and a failed save turns the result
        // into an error.
        if (result == CALIBRATION_LOADED && deferred)
            *deferred = update;
        else if (result == CALIBRATION_LOADED)
            result = UpdateCalibrationFiles(folder, serial, update, message);
        if (result == CALIBRATION_LOADED)
            record = chosen;
        // The file read from is reported even when the load fails.
        if (readFrom)
            *readFrom = from;
        return result;
    }
    VORTREL_CATCH("", return CALIBRATION_LOAD_ERROR)
}

// ---- ":CA" lines ------------------------------------------------------------

QByteArray CalibrationChunkLine(const CALIBRATION_RECORD_TYPE &record, int chunk)
{
    const QByteArray bytes = CalibrationBytes(record);
    QByteArray line(":CA");
    // Two decimal digits after ":CA", then a space. Example: chunk 7 gives ":CA07 " followed by
    // the hex of record bytes 6 * CALIBRATION_CHUNK_SIZE onward.
    line.append(static_cast<char>('0' + chunk / 10));
    line.append(static_cast<char>('0' + chunk % 10));
    line.append(' ');
    // toHex writes the chunk's bytes as lowercase hex, two digits per byte.
    line.append(bytes.mid((chunk - 1) * CALIBRATION_CHUNK_SIZE, CALIBRATION_CHUNK_SIZE).toHex());
    return line;
}

QByteArray CalibrationChunkLines(const CALIBRATION_RECORD_TYPE &record)
{
    QByteArray out;
    // Chunks are numbered from 1, one line each, in record order.
    for (int chunk = 1; chunk <= CALIBRATION_CHUNK_COUNT; ++chunk) {
        out.append(CalibrationChunkLine(record, chunk));
        out.append('\n');
    }
    return out;
}

int ReadCalibrationChunk(QByteArrayView line, CALIBRATION_RECORD_TYPE &record)
{
    // Needs room for the prefix, the number, the space and two hex digits per byte; anything after
    // that is ignored.
    if (line.size() < 6 + 2 * CALIBRATION_CHUNK_SIZE || !line.startsWith(":CA"))
        return 0;
    qsizetype pos = 3;
    uint32_t chunk = 0;
    // The number must lie in 1 to CALIBRATION_CHUNK_COUNT and end by column 6, so a third digit is
    // rejected; the hex is always read from column 6 on.
    if (!ScanUnsigned32(line, pos, chunk) || chunk < 1 || chunk > CALIBRATION_CHUNK_COUNT || pos > 6)
        return 0;
    // Decoded into a local buffer first, so a bad hex digit returns 0 with the record untouched.
    unsigned char bytes[CALIBRATION_CHUNK_SIZE];
    for (int i = 0; i < CALIBRATION_CHUNK_SIZE; ++i) {
        const int high = platform::HexDigitValue(line[6 + 2 * i]);
        const int low = platform::HexDigitValue(line[7 + 2 * i]);
        if (high < 0 || low < 0)
            return 0;
        bytes[i] = static_cast<unsigned char>(high * 16 + low);
    }
    std::memcpy(reinterpret_cast<char *>(&record) + (chunk - 1) * CALIBRATION_CHUNK_SIZE, bytes, sizeof bytes);
    // The chunk number lets the caller mark it in a CalibrationChunkSet.
    return static_cast<int>(chunk);
}

void CalibrationChunkSet::Add(int chunk)
{
    // One bit per chunk, chunk k in bit k - 1; numbers out of range are ignored.
    if (chunk >= 1 && chunk <= CALIBRATION_CHUNK_COUNT)
        seen_ |= uint64_t{1} << (chunk - 1);
}

bool CalibrationChunkSet::Has(int chunk) const
{
    return chunk >= 1 && chunk <= CALIBRATION_CHUNK_COUNT && (seen_ & (uint64_t{1} << (chunk - 1))) != 0;
}

QList<int> CalibrationChunkSet::Missing() const
{
    QList<int> missing;
    for (int chunk = 1; chunk <= CALIBRATION_CHUNK_COUNT; ++chunk)
        if (!Has(chunk))
            missing.append(chunk);
    return missing;
}

bool CalibrationChunkSet::Complete() const
{
    // Complete when every one of the low CALIBRATION_CHUNK_COUNT bits is set; with a count of 3
    // that is 0b111. The shift needs the count to stay below 64.
    return seen_ == (uint64_t{1} << CALIBRATION_CHUNK_COUNT) - 1;
}
