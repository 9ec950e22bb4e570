/*
 * Reads a depth/time file into the editor's grid, one row per line, each row keeping its place in
 * the file's bytes so that unchanged lines can be written back as read. ReadDepthFile splits the
 * bytes at line feeds, notes each line's end, and hands the line to ReadDepthLine, which sorts it
 * by its first characters into comment, header, hole name or timed record and fills the typed
 * cells. The zero of a ":SW" line is kept in the grid and used for the stopwatch cells of the
 * records after it. Lines that cannot be shown keep no code or cells and are collected as
 * problems, reported once at the end; timed records and hole names are numbered as stations as
 * they are read.
 */
#include "dellmoor/core/DepthGridReader.h"

#include "lib/common/DepthFile.h"
#include "lib/common/Dialogs.h"
#include "platform/InputFile.h"
#include "platform/Cp1252.h"

#include <QFile>
#include <QStringList>
#include <charconv>
#include <cmath>

namespace {

// Problem lines that a message about many of them shows in full.
constexpr qsizetype kProblemsShown = 10;

// Which column a timed record's value goes to.
enum class ValueColumn { Depth, Angle };

// A timed record's code, its function-list index and the column its value fills.
struct TLineKind {
    uint32_t code;
    int function; // -1: none
    ValueColumn column;
};

// The timed record kinds by first and second character; nullopt for an
// unrecognised line.
std::optional<TLineKind> TimedKind(char first, char second)
{
    // The function index is looked up from the code; -1 when no item names it.
    const auto angle = [](uint32_t code) {
        return TLineKind {code, FunctionIndexOfCode(code), ValueColumn::Angle};
    };
    const auto depth = [](uint32_t code) {
        return TLineKind {code, FunctionIndexOfCode(code), ValueColumn::Depth};
    };
    // "A", "C" and "S" lines share one azimuth mapping by their second character; "D" and "M"
    // lines are recognised by their first character alone.
    switch (first) {
    case 'A':
    case 'C':
    case 'S':
        switch (second) {
        case 'G': return angle(TARGET_GYRO_AZIMUTH);
        case 'M': return angle(TARGET_MAGNETIC_AZIMUTH);
        case 'S': return angle(TARGET_SIGHTED_AZIMUTH);
        case 'U': return angle(TARGET_KNOWN_AZIMUTH);
        }
        return std::nullopt;
    case 'D':
        return depth(TARGET_DEPTH_SHOT);
    case 'M':
        return angle(TARGET_DECLINATION);
    case 'P':
        if (second == 'S')
            return depth(TARGET_PAUSE_START);
        // "PC" and "PE" both end a pause.
        if (second == 'C' || second == 'E')
            return depth(TARGET_PAUSE_STOP);
        return std::nullopt;
    case 'T':
        switch (second) {
        case 'V': return angle(TARGET_TOOLFACE_OFFSET_PRIMARY);
        case 'W': return angle(TARGET_TOOLFACE_OFFSET_SECONDARY);
        case 'F': return angle(TARGET_TOOLFACE_SIGHT_PRIMARY);
        case 'S': return angle(TARGET_TOOLFACE_SIGHT_SECONDARY);
        }
        // Shown with its time and angle, but without a code.
        return TLineKind {TARGET_IGNORE, -1, ValueColumn::Angle};
    case 'W':
        switch (second) {
        case 'X': return depth(TARGET_EASTING);
        case 'Y': return depth(TARGET_NORTHING);
        case 'Z': return depth(TARGET_ELEVATION);
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// Parsed as unsigned 32-bit: a sign, a value above 4294967295 or any trailing character fails; the
// result is widened to int64_t.
std::optional<int64_t> WholeNumber(QByteArrayView text)
{
    uint32_t value = 0;
    const char *end = text.constData() + text.size();
    const auto result = std::from_chars(text.constData(), end, value);
    if (text.isEmpty() || result.ec != std::errc() || result.ptr != end)
        return std::nullopt;
    return int64_t(value);
}

// from_chars accepts "inf" and "nan", which isfinite then refuses; a leading "+" or trailing text
// fails.
std::optional<double> DecimalNumber(QByteArrayView text)
{
    double value = 0;
    const char *end = text.constData() + text.size();
    const auto result = std::from_chars(text.constData(), end, value);
    if (text.isEmpty() || result.ec != std::errc() || result.ptr != end || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// The field of `line` that begins after the blanks from `from` on and ends
// at a blank or at the time comment's "(", and where the text after it
// begins. The time and the value of a record are the two fields after the
// tag, whatever their widths.
std::pair<QByteArrayView, qsizetype> Field(QByteArrayView line, qsizetype from)
{
    // For "D 1234567 12.5", Field(line, 2) gives "1234567" ending at 9, and Field(line, 9) then
    // gives "12.5".
    qsizetype begin = from;
    while (begin < line.size() && line[begin] == ' ')
        ++begin;
    qsizetype end = begin;
    while (end < line.size() && line[end] != ' ' && line[end] != '(')
        ++end;
    return {line.sliced(begin, end - begin), end};
}

QString LineText(QByteArrayView line)
{
    // Decoded as code page 1252 only for the messages; the row keeps the raw bytes.
    return platform::FromCp1252(line.toByteArray());
}

// The cells of `row` from its line (`number` counts from 1 for the messages).
void ReadDepthLine(TDepthGrid &grid, TDepthRow &row, QByteArrayView line, int number, QString *stopwatchStatus,
                   QStringList &problems)
{
    // An over-long line stays a row with no code or cells, written back as read.
    if (line.size() > MaxGridLineLength) {
        problems.append(QStringLiteral("Line %1 is longer than %2 characters; it is kept unchanged.")
                            .arg(number)
                            .arg(MaxGridLineLength));
        return;
    }
    // "\0" stands for a missing character, so an empty line reaches TimedKind and is reported as
    // an unknown format.
    const char first = line.isEmpty() ? '\0' : line[0];
    const char second = line.size() > 1 ? line[1] : '\0';
    const auto unknown = [&] {
        problems.append(QStringLiteral("Unknown format ") + LineText(line) + QStringLiteral(" (line %1)").arg(number));
    };

    switch (first) {
    case '/':
    case ';':
    case 'O':
        // Comment lines show their whole line as the column 3 text, are hidden and keep no tag.
        row.code = TARGET_COMMENT;
        row.setTextFromLine(false);
        row.hidden = true;
        return;
    case ':':
        row.code = TARGET_HEADER;
        row.function = 0;
        // The tag takes up to three characters, such as ":SN".
        row.codeText = TTag(line.constData(), std::min<qsizetype>(line.size(), 3));
        row.hidden = true;
        if (row.codeText == ":SW") {
            // The zero is the first field after the three-character tag.
            const std::optional<int64_t> zero = WholeNumber(Field(line, 3).first);
            if (!zero) {
                problems.append(QStringLiteral("Line %1: the stopwatch zero time is not a number; the line is kept "
                                               "unchanged: ")
                                    .arg(number)
                                + LineText(line));
                // A ":SW" line whose zero is not a number is turned back into a plain row, neither
                // a header nor a source of the grid's zero.
                row.code = TARGET_IGNORE;
                row.function = -1;
                row.codeText.clear();
                return;
            }
            // Each valid ":SW" line replaces the zero, so the records read after it are filled
            // against it.
            grid.StopwatchZero = *zero;
            grid.HasStopwatch = true;
            row.setTime(*zero);
            // The status shows the zero both in local time and in UTC.
            if (stopwatchStatus)
                *stopwatchStatus = QStringLiteral("Stopwatch zero time is: ")
                    + QString::fromLatin1(depthfile::FormatFileTime(uint32_t(*zero), true)) + QStringLiteral(" (")
                    + QString::fromLatin1(depthfile::FormatFileTime(uint32_t(*zero), false))
                    + QStringLiteral(" UTC)");
        } else {
            // Other header lines show only their text after the tag.
            row.setTextFromLine(true);
        }
        return;
    case 'H':
    case 'N':
        row.code = first == 'H' ? TARGET_HOLE_NAME : TARGET_NEW_HOLE_NAME;
        row.function = FunctionIndexOfCode(row.code);
        row.codeText = TTag(line.constData(), std::min<qsizetype>(line.size(), 2));
        // The name is the rest of the line after the two-character tag, read from the file's
        // bytes.
        row.setNameFromLine();
        return;
    default:
        break;
    }

    const std::optional<TLineKind> kind = TimedKind(first, second);
    if (!kind) {
        unknown();
        return;
    }
    // valueAt is where the time field ended, so the value is looked for from there on.
    const auto [timeText, valueAt] = Field(line, 2);
    const std::optional<int64_t> time = WholeNumber(timeText);
    const std::optional<double> value = DecimalNumber(Field(line, valueAt).first);
    // Either field failing leaves the whole line with no code or cells, never a half-filled
    // record.
    if (!time || !value) {
        problems.append(QStringLiteral("Line %1: the time or the value is not a number; the line is kept unchanged: ")
                            .arg(number)
                        + LineText(line));
        return;
    }
    row.code = kind->code;
    row.function = kind->function;
    row.codeText = TTag(line.constData(), std::min<qsizetype>(line.size(), 2));
    row.setTime(*time);
    // Fills the local, UTC and stopwatch cells from the file time, with the grid's zero as read so
    // far.
    grid.vSetTimeCells(row, *time);
    const bool depth = kind->column == ValueColumn::Depth;
    // The cell shows the value rounded in display units; the file's value is kept beside it for
    // the column it fills.
    const double shown = ShownValue(row.codeText.constData(), *value, depth ? grid.DepthFactor : grid.AngleFactor);
    if (depth)
        row.setDepth(shown);
    else
        row.setAngle(shown);
    row.exactColumn = depth ? ColDepth : ColAngle;
    row.exactValue = *value;
}

// Line numbers as short ranges: "2, 5-9, 12".
QString LineRanges(const std::vector<int> &numbers)
{
    QStringList parts;
    for (size_t i = 0; i < numbers.size();) {
        // j runs to the end of each run of consecutive numbers; a run of one is written alone, a
        // longer one as first-last.
        size_t j = i;
        while (j + 1 < numbers.size() && numbers[j + 1] == numbers[j] + 1)
            ++j;
        parts.append(j == i ? QString::number(numbers[i]) : QStringLiteral("%1-%2").arg(numbers[i]).arg(numbers[j]));
        i = j + 1;
    }
    return parts.join(QStringLiteral(", "));
}

// One problem line is shown as it is, followed by the file's name; several
// are written to the log one by one and shown in one message that names the
// file, lists their numbers and shows the first few of them.
void ReportProblems(const QString &path, const QStringList &problems, const std::vector<int> &numbers)
{
    if (problems.isEmpty())
        return;
    // A single problem is shown alone and does not go to the log.
    if (problems.size() == 1) {
        ShowError(problems.first() + QStringLiteral("\nFile: ") + path, false);
        return;
    }
    // Every problem goes to the log, as the message below shows only the first kProblemsShown (10)
    // of them.
    for (const QString &problem : problems)
        LogToFile(problem, QString(), __LINE__, MaxLogSize);
    QString text = QStringLiteral("%1 lines of %2 cannot be shown in the grid; they are kept unchanged.\nLines %3.\n")
                       .arg(problems.size())
                       .arg(path, LineRanges(numbers));
    text += problems.mid(0, kProblemsShown).join(QLatin1Char('\n'));
    if (problems.size() > kProblemsShown)
        text += QStringLiteral("\n... and %1 more; the log lists every one.").arg(problems.size() - kProblemsShown);
    ShowError(text, false);
}

// The number of lines of `bytes`, at most: line ends found by memchr, many
// bytes at a time.
size_t LineCount(QByteArrayView bytes)
{
    // Starts at 1 for a last line without a line end, so a file ending in "\n" counts one more
    // line than it has rows; the count only sizes the reservation.
    size_t lines = 1;
    for (qsizetype at = bytes.indexOf('\n'); at >= 0; at = bytes.indexOf('\n', at + 1))
        ++lines;
    return lines;
}

} // namespace

TReadResult ReadDepthFile(TDepthGrid &grid, const QString &path)
{
    TReadResult result;
    QFile file(path);
    QString reason;
    QByteArray bytes;
    // A failed open or a read error leaves reason set, and the grid is left as it was.
    if (OpenInputFile(file, DEPTH_TIME_FILE, &reason)) {
        bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            reason = file.errorString();
    }
    if (!reason.isEmpty()) {
        ShowError(QStringLiteral("Could not open depth file ") + path + QStringLiteral(": ") + reason, false);
        return result;
    }
    result.opened = true;
    // From here on the grid holds these bytes, and each row's line refers into them by offset.
    grid.vTakeFile(bytes);
    grid.Rows.reserve(LineCount(bytes));
    // Cleared before the lines are read, so only a ":SW" line of this file sets it.
    grid.HasStopwatch = false;
    int number = 0;
    int station = 0;
    QStringList problems;
    std::vector<int> problemLines;
    // The loop ends once at reaches the size, so a final "\n" adds no empty row and an empty file
    // gives no rows.
    for (qsizetype at = 0; at < bytes.size();) {
        const qsizetype end = bytes.indexOf('\n', at);
        QByteArrayView line = QByteArrayView(bytes).sliced(at, (end < 0 ? bytes.size() : end) - at);
        TLineEnd lineEnd = TLineEnd::None;
        if (end >= 0) {
            lineEnd = TLineEnd::Lf;
            // Only a "\r" just before the "\n" counts as part of the line end; a "\r" anywhere
            // else stays in the line.
            if (line.endsWith('\r')) {
                line.chop(1);
                lineEnd = TLineEnd::CrLf;
            }
        }
        // Every line gets a row, even one that cannot be read, so rows and file lines match one to
        // one.
        TDepthRow &row = grid.Rows.emplace_back();
        row.setLine(at, line.size(), lineEnd);
        // The next line starts past the "\n"; a last line without one ends the loop.
        at = end < 0 ? bytes.size() : end + 1;
        const qsizetype before = problems.size();
        ReadDepthLine(grid, row, line, ++number, &result.stopwatchStatus, problems);
        // ReadDepthLine adds at most one problem per line, so problemLines stays parallel to
        // problems.
        if (problems.size() > before)
            problemLines.push_back(number);
        // ":SW" rows carry a time but are headers, so they get no station; lines the reader
        // refused have neither a time nor a name code, so they get none either.
        const bool numbered = row.time().has_value() && row.code != TARGET_HEADER;
        if (numbered || row.code == TARGET_HOLE_NAME || row.code == TARGET_NEW_HOLE_NAME)
            row.setStation(++station);
    }
    // Reading leaves the grid matching the file, with no edit to ask about on closing.
    grid.Modified = false;
    ReportProblems(path, problems, problemLines);
    return result;
}
