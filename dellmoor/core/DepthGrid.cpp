/*
 * Holds the depth grid's column titles, the table of row functions and the conversions between
 * file times and cell times. A TDepthGrid keeps the file's bytes, and each TDepthRow records only
 * where its line sits in them (offset, size, line end) plus flags saying what it holds. Name, Text
 * and Line therefore return views into those bytes, which stay valid only until the next
 * vTakeFile. Names can also be stored in the row itself, and that stored copy wins over the line's
 * own text.
 */
#include "dellmoor/core/DepthGrid.h"

#include "lib/common/DepthValues.h"
#include "lib/common/Utils.h"
#include "platform/Cp1252.h"

#include <QStringDecoder>
#include <cmath>
#include <ctime>

QString ColumnTitle(int column)
{
    // Indexed by column number, so the order must follow the Col constants.
    static const char *const titles[GridColumnCount] = {
        "Station", "Code", "Code text", "Comment", "Function", "Name",
        "Time (local)", "Time (UTC)", "Time (stopwatch)", "Depth", "Angle",
    };
    return column >= 0 && column < GridColumnCount ? QString::fromLatin1(titles[column]) : QString();
}

const std::array<TFunctionItem, FunctionCount> &FunctionList()
{
    // The position in this table is the function index that FunctionIndexOfCode returns.
    static const std::array<TFunctionItem, FunctionCount> items {{
        {"Comment line", TARGET_IGNORE, ""},
        {"Hole name", TARGET_HOLE_NAME, DepthTag::HoleName},
        {"New hole name", TARGET_NEW_HOLE_NAME, DepthTag::NewHoleName},
        {"Static depth reading (shot)", TARGET_DEPTH_SHOT, DepthTag::DepthShot},
        {"Pause start", TARGET_PAUSE_START, DepthTag::PauseStart},
        {"Pause stop", TARGET_PAUSE_STOP, DepthTag::PauseStop},
        {"Gyro azimuth", TARGET_GYRO_AZIMUTH, DepthTag::GyroAzimuth},
        {"Magnetic azimuth", TARGET_MAGNETIC_AZIMUTH, DepthTag::MagneticAzimuth},
        {"Sighted azimuth", TARGET_SIGHTED_AZIMUTH, DepthTag::SightedAzimuth},
        {"Known borehole azimuth", TARGET_KNOWN_AZIMUTH, DepthTag::KnownAzimuth},
        {"Easting (location)", TARGET_EASTING, DepthTag::Easting},
        {"Northing (location)", TARGET_NORTHING, DepthTag::Northing},
        {"Elevation (location)", TARGET_ELEVATION, DepthTag::Elevation},
        {"Toolface reading (primary)", TARGET_TOOLFACE_OFFSET_PRIMARY, DepthTag::ToolfaceOffsetPrimary},
        {"Toolface reading (secondary)", TARGET_TOOLFACE_OFFSET_SECONDARY, DepthTag::ToolfaceOffsetSecondary},
        {"Toolface offset during survey (primary)", TARGET_TOOLFACE_SIGHT_PRIMARY, DepthTag::ToolfaceSightPrimary},
        {"Toolface offset during survey (secondary)", TARGET_TOOLFACE_SIGHT_SECONDARY,
         DepthTag::ToolfaceSightSecondary},
        {"Magnetic declination", TARGET_DECLINATION, DepthTag::Declination},
    }};
    return items;
}

int FunctionIndexOfCode(uint32_t code)
{
    // TARGET_IGNORE is entry 0 of the list, yet it still reports no function (-1).
    if (code == TARGET_IGNORE)
        return -1;
    const auto &items = FunctionList();
    for (int i = 0; i < FunctionCount; ++i)
        if (items[size_t(i)].code == code)
            return i;
    return -1;
}

// Depth-like values (depths, pauses, easting, northing, elevation) go to the Depth column and
// azimuths, toolface and declination to Angle; any other code has no value column (-1).
int ValueColumnOfCode(uint32_t code)
{
    switch (code) {
    case TARGET_PAUSE_START:
    case TARGET_PAUSE_STOP:
    case TARGET_DEPTH_SHOT:
    case TARGET_EASTING:
    case TARGET_NORTHING:
    case TARGET_ELEVATION:
        return ColDepth;
    case TARGET_MAGNETIC_AZIMUTH:
    case TARGET_GYRO_AZIMUTH:
    case TARGET_KNOWN_AZIMUTH:
    case TARGET_SIGHTED_AZIMUTH:
    case TARGET_DECLINATION:
    case TARGET_TOOLFACE_OFFSET_PRIMARY:
    case TARGET_TOOLFACE_OFFSET_SECONDARY:
    case TARGET_TOOLFACE_SIGHT_PRIMARY:
    case TARGET_TOOLFACE_SIGHT_SECONDARY:
        return ColAngle;
    }
    return -1;
}

std::optional<TCellTime> TimeToDateTime(int64_t time, bool local)
{
    const std::time_t t = std::time_t(time);
    std::tm fields {};
    if ((local ? localtime_r(&t, &fields) : gmtime_r(&t, &fields)) == nullptr)
        return std::nullopt;
    // The fields are counted back as if they were UTC, so the cell holds the wall-clock time of
    // the zone chosen; a negative count gives none.
    const int32_t seconds = CalendarToUtcSeconds(fields);
    if (seconds < 0)
        return std::nullopt;
    return TCellTime(seconds);
}

std::optional<int64_t> LocalDateTimeToTime(TCellTime cell)
{
    // Reverses TimeToDateTime for local cells: the cell is split as UTC, then mktime reads those
    // fields as local time.
    const std::time_t asUtc = std::time_t(cell);
    std::tm fields {};
    if (gmtime_r(&asUtc, &fields) == nullptr)
        return std::nullopt;
    fields.tm_isdst = -1; // the rule in force at that date
    const std::time_t t = std::mktime(&fields);
    if (t == std::time_t(-1))
        return std::nullopt;
    return int64_t(t);
}

void TDepthRow::setName(std::optional<QByteArray> name)
{
    ownName_ = name.value_or(QByteArray());
    // A value sets both flags and none clears both, so ownName_ is empty whenever kOwnName is off.
    set_ = name ? set_ | kName | kOwnName : set_ & ~(kName | kOwnName);
}

void TDepthRow::setLine(qsizetype at, qsizetype size, TLineEnd end)
{
    lineAt_ = at;
    lineSize_ = size;
    lineEnd_ = end;
    set_ |= kLine;
}

namespace {

// A header or name line's text after its tag (":FW", "HN").
constexpr qsizetype kTagWidth = 3;

// Drops at most kTagWidth bytes, so a line of 2 bytes ("HN") yields an empty view.
QByteArrayView AfterTag(QByteArrayView line)
{
    return line.sliced(std::min(line.size(), kTagWidth));
}

} // namespace

void TDepthGrid::vTakeFile(QByteArray bytes)
{
    // Rows hold offsets into the old bytes, so they go before those bytes are replaced.
    Rows.clear();
    fileBytes_ = std::move(bytes);
}

QByteArrayView TDepthGrid::Line(const TDepthRow &row) const
{
    return QByteArrayView(fileBytes_).sliced(row.lineAt_, row.lineSize_);
}

QByteArrayView TDepthGrid::LineEnd(const TDepthRow &row) const
{
    switch (row.lineEnd_) {
    case TLineEnd::Lf: return "\n";
    case TLineEnd::CrLf: return "\r\n";
    case TLineEnd::None: break;
    }
    return {};
}

std::optional<QByteArrayView> TDepthGrid::Name(const TDepthRow &row) const
{
    if (!(row.set_ & TDepthRow::kName))
        return std::nullopt;
    if (row.set_ & TDepthRow::kOwnName)
        return QByteArrayView(row.ownName_);
    return AfterTag(Line(row));
}

QByteArrayView TDepthGrid::Text(const TDepthRow &row) const
{
    if (row.set_ & TDepthRow::kTextWhole)
        return Line(row);
    if (row.set_ & TDepthRow::kTextAfterTag)
        return AfterTag(Line(row));
    return {};
}

void TDepthGrid::vSetTimeCells(TDepthRow &row, int64_t time) const
{
    row.setLocalTime(TimeToDateTime(time, true));
    row.setUtcTime(TimeToDateTime(time, false));
    // Shown as UTC, so no zone shift applies: with StopwatchZero 1000 and StopwatchBase 0, a time
    // of 1065 shows as 65 seconds.
    if (HasStopwatch)
        row.setStopwatch(TimeToDateTime(time - StopwatchZero + StopwatchBase, false));
}

double ShownValue(const char *tag, double value, double factor)
{
    // Rounds half up to 2 decimals: 1.236 becomes floor(123.6 + 0.5) / 100 = 1.24.
    return std::floor(ShowableValue(tag, value, factor, 2) * 100 + 0.5) / 100;
}

QString NameText(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = utf8(bytes);
    // Any invalid UTF-8 anywhere sends the whole name through CP1252 instead.
    return utf8.hasError() ? platform::FromCp1252(bytes.toByteArray()) : text;
}
