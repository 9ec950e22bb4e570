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
#include <QByteArrayView>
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
// The cell whose value a record of `code` carries: the depth (depths and
// collar coordinates), the angle, or none (-1).
int ValueColumnOfCode(uint32_t code);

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

// How a row read from the file ended its line.
enum class TLineEnd : uint8_t { None, Lf, CrLf };

// One row of the grid. A row read from the file refers to its line in the
// file's bytes, which the grid holds once (TDepthGrid::Line); the numeric
// cells are plain values with one bit each saying whether the cell is set,
// and a name of its own is held only once it was typed in. A large file thus
// costs its own bytes once and a row of fixed size per line, with no heap
// block of its own.
struct TDepthRow {
    uint32_t code = TARGET_IGNORE; // column 1; TARGET_IGNORE: no code
    TTag codeText;                 // column 2
    int8_t function = -1;          // column 4: index of the function list, -1 empty
    bool hidden = false;           // header and comment rows
    // A cell of the row was changed after the read.
    bool changed = false;
    // The value as read from the file (metres or radians), while the cell
    // `exactColumn` still shows it unchanged: a save then writes it at full
    // precision instead of the rounded display value.
    int8_t exactColumn = -1;
    double exactValue = 0;

    // The typed cells; an empty cell is distinct from one holding 0.
    std::optional<int> station() const { return cell(station_, kStation); }      // column 0 (never edited)
    std::optional<int64_t> time() const { return cell(time_, kTime); }           // column 3 of timed records
    std::optional<TCellTime> localTime() const { return cell(localTime_, kLocalTime); } // column 6
    std::optional<TCellTime> utcTime() const { return cell(utcTime_, kUtcTime); }       // column 7
    std::optional<TCellTime> stopwatch() const { return cell(stopwatch_, kStopwatch); } // column 8
    std::optional<double> depth() const { return cell(depth_, kDepth); }         // column 9
    std::optional<double> angle() const { return cell(angle_, kAngle); }         // column 10
    void setStation(std::optional<int> value) { setCell(station_, kStation, value); }
    void setTime(std::optional<int64_t> value) { setCell(time_, kTime, value); }
    void setLocalTime(std::optional<TCellTime> value) { setCell(localTime_, kLocalTime, value); }
    void setUtcTime(std::optional<TCellTime> value) { setCell(utcTime_, kUtcTime, value); }
    void setStopwatch(std::optional<TCellTime> value) { setCell(stopwatch_, kStopwatch, value); }
    void setDepth(std::optional<double> value) { setCell(depth_, kDepth, value); }
    void setAngle(std::optional<double> value) { setCell(angle_, kAngle, value); }

    // Column 5, the name's bytes: typed in (held by the row), empty, or, as
    // read, the line after its tag (TDepthGrid::Name).
    void setName(std::optional<QByteArray> name);
    void setNameFromLine() { ownName_ = QByteArray(); set_ = (set_ | kName) & ~kOwnName; }
    // Column 3 of header and comment rows is the line as read, whole or after
    // its tag (TDepthGrid::Text).
    void setTextFromLine(bool afterTag) { set_ |= afterTag ? kTextAfterTag : kTextWhole; }

    // The row was read from the file: its line is `size` bytes at `at` of the
    // file's bytes, followed by `end`.
    void setLine(qsizetype at, qsizetype size, TLineEnd end);
    bool hasLine() const { return set_ & kLine; }

private:
    friend class TDepthGrid;
    enum : uint16_t {
        kStation = 1 << 0,
        kTime = 1 << 1,
        kLocalTime = 1 << 2,
        kUtcTime = 1 << 3,
        kStopwatch = 1 << 4,
        kDepth = 1 << 5,
        kAngle = 1 << 6,
        kName = 1 << 7,
        kOwnName = 1 << 8,
        kTextWhole = 1 << 9,
        kTextAfterTag = 1 << 10,
        kLine = 1 << 11,
    };
    template <typename T> std::optional<T> cell(T value, uint16_t bit) const
    {
        return set_ & bit ? std::optional<T>(value) : std::nullopt;
    }
    template <typename T> void setCell(T &slot, uint16_t bit, std::optional<T> value)
    {
        slot = value.value_or(T {});
        set_ = value ? set_ | bit : set_ & ~bit;
    }

    uint16_t set_ = 0;
    TLineEnd lineEnd_ = TLineEnd::None;
    int station_ = 0;
    qsizetype lineAt_ = 0, lineSize_ = 0;
    int64_t time_ = 0;
    TCellTime localTime_ = 0, utcTime_ = 0, stopwatch_ = 0;
    double depth_ = 0, angle_ = 0;
    QByteArray ownName_;
};

class TDepthGrid {
public:
    std::vector<TDepthRow> Rows;

    int64_t StopwatchZero = 0; // time of the last ":SW" line read
    bool HasStopwatch = false; // a ":SW" line has been read
    bool Modified = false;     // the grid differs from the file
    double DepthFactor = MetreFactor;
    double AngleFactor = DegreeFactor;

    // Drops the rows and holds `bytes`, a file's bytes, for the rows to be
    // read from them, until the next file is taken.
    void vTakeFile(QByteArray bytes);
    const QByteArray &FileBytes() const { return fileBytes_; }

    // The line of a row as read, without its line end ("" for an inserted
    // row), and its line end ("\r\n", "\n", or "" for a last line without
    // one or an inserted row).
    QByteArrayView Line(const TDepthRow &row) const;
    QByteArrayView LineEnd(const TDepthRow &row) const;
    // Column 5 (a name's bytes) and the text in column 3 of header and
    // comment rows ("" for other rows).
    std::optional<QByteArrayView> Name(const TDepthRow &row) const;
    QByteArrayView Text(const TDepthRow &row) const;

    // Fills columns 6, 7 and 8 of `row` from `time` (seconds since 1970 UTC):
    // local time, UTC, and, when the file has a stopwatch zero, the time since
    // that zero as a time of day.
    void vSetTimeCells(TDepthRow &row, int64_t time) const;

private:
    QByteArray fileBytes_;
};

// `time` broken down in local time (the process's time-zone rules) or UTC,
// as a cell value. Empty when it cannot be broken down.
std::optional<TCellTime> TimeToDateTime(int64_t time, bool local);
// The inverse for local time: the instant whose local clock reading is the
// cell's, with the daylight-saving rule in force at that date.
std::optional<int64_t> LocalDateTimeToTime(TCellTime cell);

// Base of the stopwatch cell: 2008-05-01 00:00:00 UTC.
inline constexpr int64_t StopwatchBase = 1209600000;

// Shown value of a file value of the line whose tag is `tag`: value × factor
// rounded to two decimals, half up, never to one the line may not hold
// (ShowableValue).
double ShownValue(const char *tag, double value, double factor);

// Text of a name cell: its bytes as UTF-8 when they are UTF-8, else in the
// 8-bit code page of the suite's files.
QString NameText(QByteArrayView bytes);
