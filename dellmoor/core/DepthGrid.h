#pragma once
// The editor's grid of one depth/time file: one row per line of the file, in
// file order, with typed cells (an empty cell is distinct from one holding 0
// or an empty text).
//
// Every row read from the file keeps the line as it was read. A row whose
// cells were never changed is written back exactly as read, so opening and
// saving a file changes nothing in it; only changed and inserted rows are
// formatted anew (see DepthGridWriter.h).
//
// Times in the date and time cells are plain broken-down values: the year,
// month, day, hour, minute and second counted as seconds since 1970 as if
// they were UTC. The local-time cell thus holds the local clock reading
// itself, with no zone attached, and an editor shows and changes it without
// any daylight-saving shift of its own.
#include "lib/common/DepthRecord.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <optional>
#include <vector>

// Absolute column numbers of the grid.
enum TGridColumn : int {
    ColStation = 0,   // station number (fixed column, read-only)
    ColCode = 1,      // record code (hidden)
    ColCodeText = 2,  // the line's tag as read (hidden)
    ColComment = 3,   // the record's time, or the text of header and comment lines (hidden)
    ColFunction = 4,  // the function list's item
    ColName = 5,      // hole name of "HN" and "NN" rows
    ColLocalTime = 6, // "Time (local)"
    ColUtcTime = 7,   // "Time (UTC)"
    ColStopwatch = 8, // "Time (stopwatch)": time since the stopwatch zero
    ColDepth = 9,     // depth or collar coordinate, display length units
    ColAngle = 10,    // azimuth, toolface or declination, display angle units
    GridColumnCount = 11,
};

// Column titles, in column order.
QString ColumnTitle(int column);

// One item of the function list: its text, and the record code and tag a
// choice of it sets (item 0, "Comment line", sets none).
struct TFunctionItem {
    const char *text;
    uint32_t code;
    const char *tag;
};
inline constexpr int FunctionCount = 18;
const std::array<TFunctionItem, FunctionCount> &FunctionList();
// Index of the item of `code` (-1 when none names it).
int FunctionIndexOfCode(uint32_t code);

// A date and time cell: broken-down fields as seconds since 1970 read as UTC.
using TCellTime = int64_t;

// Display factors of the units.
inline constexpr double MetreFactor = 1.0;
inline constexpr double FeetFactor = 3.280839895013123;
inline constexpr double DegreeFactor = 57.29577951308232;
inline constexpr double GonFactor = 63.66197723675813;

// A record's tag as read: the line's first two characters, three for
// header lines (":SN"). Held in the row itself: a grid of a long survey has
// one per line.
class TTag {
public:
    TTag() = default;
    TTag(const char *text) { assign(text, text ? qsizetype(std::strlen(text)) : 0); }
    TTag(const QByteArray &text) { assign(text.constData(), text.size()); }
    // The first characters of `size` bytes at `text`.
    TTag(const char *text, qsizetype size) { assign(text, size); }
    const char *constData() const { return chars_.data(); }
    QByteArray bytes() const { return QByteArray(chars_.data()); }
    bool startsWith(const char *prefix) const { return std::strncmp(chars_.data(), prefix, std::strlen(prefix)) == 0; }
    void clear() { chars_.fill('\0'); }
    friend bool operator==(const TTag &tag, const QByteArray &text) { return tag.bytes() == text; }
    friend bool operator==(const TTag &tag, const char *text) { return std::strcmp(tag.chars_.data(), text) == 0; }

private:
    void assign(const char *text, qsizetype size)
    {
        clear();
        std::memcpy(chars_.data(), text, size_t(std::min<qsizetype>(size, kLength)));
    }
    static constexpr qsizetype kLength = 3;
    std::array<char, kLength + 1> chars_ {};
};

// One row of the grid. The line as read is held once (a comment row's text
// shares it, the tag and the line end take no memory of their own), so a
// large file costs little more than its own bytes per line.
struct TDepthRow {
    uint32_t code = TARGET_IGNORE;    // column 1; TARGET_IGNORE: no code
    TTag codeText;                    // column 2
    int function = -1;                // column 4: index of the function list, -1 empty
    std::optional<int> station;       // column 0 (never edited)
    std::optional<int64_t> time;      // column 3 of timed records (seconds since 1970 UTC)
    QByteArray text;                  // column 3 of header and comment rows
    std::optional<QByteArray> name;   // column 5, the name's bytes
    std::optional<TCellTime> localTime, utcTime, stopwatch; // columns 6, 7, 8
    std::optional<double> depth, angle;                     // columns 9, 10
    bool hidden = false;              // header and comment rows
    // A cell of the row was changed after the read.
    bool changed = false;
    // The value as read from the file (metres or radians), while the cell
    // `exactColumn` still shows it unchanged: a save then writes it at full
    // precision instead of the rounded display value.
    int exactColumn = -1;
    double exactValue = 0;

    // The line as read, without its line end, and that line end ("\r\n",
    // "\n", or "" for a last line without one; never a copy of its own).
    // Empty for inserted rows.
    std::optional<QByteArray> line;
    QByteArray lineEnd;
};

class TDepthGrid {
public:
    std::vector<TDepthRow> Rows;

    int64_t StopwatchZero = 0; // time of the last ":SW" line read
    bool HasStopwatch = false; // a ":SW" line has been read
    bool Modified = false;     // the grid differs from the file
    double DepthFactor = MetreFactor;
    double AngleFactor = DegreeFactor;

    // Fills columns 6, 7 and 8 of `row` from `time` (seconds since 1970 UTC):
    // local time, UTC, and, when the file has a stopwatch zero, the time since
    // that zero as a time of day.
    void vSetTimeCells(TDepthRow &row, int64_t time) const;
};

// `time` broken down in local time (the process's time-zone rules) or UTC,
// as a cell value. Empty when it cannot be broken down.
std::optional<TCellTime> TimeToDateTime(int64_t time, bool local);
// The inverse for local time: the instant whose local clock reading is the
// cell's, with the daylight-saving rule in force at that date.
std::optional<int64_t> LocalDateTimeToTime(TCellTime cell);

// Base of the stopwatch cell: 2008-05-01 00:00:00 UTC.
inline constexpr int64_t StopwatchBase = 1209600000;

// Shown value of a file value: value × factor rounded to two decimals, half up.
double ShownValue(double value, double factor);

// Text of a name cell: its bytes as UTF-8 when they are UTF-8, else in the
// 8-bit code page of the suite's files.
QString NameText(const QByteArray &bytes);
