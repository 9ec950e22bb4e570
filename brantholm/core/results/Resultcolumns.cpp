/*
 * Keeps the fixed description of the 42 result columns in one constant table and copies it into
 * the editable lists of TResultColumns, whose entries later settings may overwrite. Free functions
 * decide visibility. IsAlwaysHiddenColumn names the columns never written or shown, VisibleColumns
 * maps the group bits of a ColumnDisplay value to a set of columns, and DisplayDecimals reads the
 * decimal count back out of a display pattern. Every list is looked up by column number, so the
 * table order and the ResultColumn numbers must stay in step.
 */
#include "brantholm/core/results/Resultcolumns.h"

namespace {

// One row of the table. The pointers refer to string literals, so each entry lasts for the whole
// program.
struct ColumnEntry {
    const char *Title;
    const char *PrintFormat;
    const char *DisplayFormat;
    TRgb Colour;
    const char *Hint;
};

// Columns of one group share a colour. Secondary toolfaces and magnetic positions take a
// neighbouring shade of their group's colour.
constexpr TRgb kWhite{255, 255, 255};
constexpr TRgb kBasic{153, 255, 255};
constexpr TRgb kCoordinates{255, 204, 204};
constexpr TRgb kExtra{204, 255, 204};
constexpr TRgb kSecondary{204, 255, 153};
constexpr TRgb kMagnetic{255, 255, 204};
constexpr TRgb kMagneticPosition{255, 255, 153};
constexpr TRgb kQuality{153, 255, 204};
constexpr TRgb kMethod{204, 153, 255};
constexpr TRgb kRaw{204, 204, 255};

// Entry c describes column c. The array bound makes the compiler reject more entries than
// RESULT_COLUMN_COUNT. Station's "%9lu " goes through the integer path, and the debug formats hold
// no '%', so they are copied as they stand.
const ColumnEntry kColumns[RESULT_COLUMN_COUNT] = {
    {"Station", "%9lu ", "#0", {0, 0, 0}, "Station number - click to select all visible cells"},
    {"Time stamp UTC", "%19s ", "yy'/'mm'/'dd hh':'mm':'ss", kWhite, "Time of station reading\n(yy/mm/dd hh:mm:ss) UTC"},
    {"Depth", "%9.2lf ", "#0.00", kBasic, "Depth of station"},
    {"Dip", "%9.1lf ", "#0.0", kBasic, "Dip value at station"},
    {"Gyro Az", "%9.1lf ", "#0.0", kBasic, "Azimuth as determined by gyro"},
    {"East", "%9.2lf ", "#0.00", kCoordinates, "Easting of station (gyro)"},
    {"North", "%9.2lf ", "#0.00", kCoordinates, "Northing of station (gyro)"},
    {"Elev.", "%9.2lf ", "#0.00", kCoordinates, "Elevation of station (gyro)"},
    {"Grav-TF", "%9.1lf ", "#0.0", kExtra, "Gravity toolface (roll orientation) at station"},
    {"Sec. Grav", "%9.1lf ", "#0.0", kSecondary, "Secondary gravity toolface"},
    {"Gyro-TF", "%9.1lf ", "#0.0", kExtra, "Gyro toolface at station"},
    {"Sec. Gyro", "%9.1lf ", "#0.0", kSecondary, "Secondary gyro toolface"},
    {"Temp.", "%9.1lf ", "#0.0", kExtra, "Temperature at station"},
    {"Mag Az", "%9.1lf ", "#0.0", kMagnetic, "Azimuth as determined by magnetometer"},
    {"East", "%9.2lf ", "#0.00", kMagneticPosition, "Easting of station (magnetic)"},
    {"North", "%9.2lf ", "#0.00", kMagneticPosition, "Northing of station (magnetic)"},
    {"Elev.", "%9.2lf ", "#0.00", kMagneticPosition, "Elevation of station (magnetic)"},
    {"Mag-TF", "%9.1lf ", "#0.0", kMagnetic, "Magnetic toolface at station"},
    {"Sec. Mag", "%9.1lf ", "#0.0", kMagneticPosition, "Secondary magnetic toolface"},
    {"Field", "%9.0lf ", "#0", kMagnetic, "Magnitude of magnetic field (nT)"},
    {"Mag Dip", "%9.1lf ", "#0.0", kMagnetic, "Dip of magnetic field"},
    {"Quality", "%9.1lf ", "#0.0", kQuality,
     "Quality of gyroscope data processing\nfor the interval between this station\nand the subsequent station in time"},
    {"Penalty", "%9.1lf ", "#0.0", kQuality, "Quality penalty associated with using a dogleg cap"},
    {"Acceleration (g)", "%9.4lf ", "#0.0000", kQuality, "Acceleration value at station in G (should be close to 1.0000)"},
    {"Bat.Voltage", "%9.2lf ", "#0.00", kQuality, "Battery voltage of instrument"},
    {"Net Rotation", "%9.1lf ", "#0.0", kQuality,
     "Net rotation in degrees\nfor the interval between this station\nand the subsequent station in time"},
    {"Total Rot", "%9.1lf ", "#0.0", kQuality,
     "Total observed movement about instrument axis between\nthis station and the subsequent station in time"},
    {"Error tag", "%9.4lx ", "#0", kQuality, "Error flag - NOT SHOWN IN ON-LINE GRID"},
    {"Method", "%9s ", "", kMethod,
     "Processing method abcde\na: S=stepwise, B=block\nb: L=linear, N=non-linear offset\nc: C=capped, F=free "
     "non-linear offset\nd: W=weighted stepwise\ne: D=dogleg control"},
    {"Dog cap", "%9.1lf ", "#0.0", kMethod, "Dogleg cap in deg/m or deg/ft, if dogleg control is enabled"},
    {"Accel X", "%9.3lf ", "#0.000", kRaw, "Raw accelerometer component X (G)"},
    {"Accel Y", "%9.3lf ", "#0.000", kRaw, "Raw accelerometer component Y (G)"},
    {"Accel Z", "%9.3lf ", "#0.000", kRaw, "Raw accelerometer component Z (G)"},
    {"Mag X", "%9.0lf ", "#0", kRaw, "Raw magnetometer component X (nT)"},
    {"Mag Y", "%9.0lf ", "#0", kRaw, "Raw magnetometer component Y (nT)"},
    {"Mag Z", "%9.0lf ", "#0", kRaw, "Raw magnetometer component Z (nT)"},
    {"Rot X", "%9.2lf ", "#0.00", kRaw, "Raw rotation vector X (deg)"},
    {"Rot Y", "%9.2lf ", "#0.00", kRaw, "Raw rotation vector Y (deg)"},
    {"Rot Z", "%9.2lf ", "#0.00", kRaw, "Raw rotation vector Z (deg)"},
    {"Debug 0", "Debug ", "Debug", kWhite, "Debug 0"},
    {"Debug 1", "Debug ", "Debug", kWhite, "Debug 1"},
    {"Debug 2", "Debug ", "Debug", kWhite, "Debug 2"},
};

} // namespace

// Appends in column order, so each list index equals the column number; ColumnColours is indexed
// directly instead.
TResultColumns::TResultColumns()
{
    for (int c = 0; c < RESULT_COLUMN_COUNT; ++c) {
        const ColumnEntry &e = kColumns[c];
        ColumnTitles << QString::fromUtf8(e.Title);
        ColumnHints << QString::fromUtf8(e.Hint);
        ColumnPrintFormats << QString::fromUtf8(e.PrintFormat);
        ColumnDisplayFormats << QString::fromUtf8(e.DisplayFormat);
        ColumnColours[static_cast<size_t>(c)] = e.Colour;
    }
}

void TResultColumns::ApplyHighResolution(bool highRes)
{
    // Only inclination and the two azimuths change resolution. Depth and the coordinate columns
    // keep their own decimals.
    for (int c : {COL_INCLINATION, COL_GYRO_AZIMUTH, COL_MAG_AZIMUTH}) {
        ColumnPrintFormats[c] = highRes ? QStringLiteral("%9.2lf ") : QStringLiteral("%9.1lf ");
        ColumnDisplayFormats[c] = highRes ? QStringLiteral("#0.00") : QStringLiteral("#0.0");
    }
}

void TResultColumns::SetInclinationTitle(bool zeroAngleVertical)
{
    ColumnTitles[COL_INCLINATION] = zeroAngleVertical ? QStringLiteral("Incl") : QStringLiteral("Dip");
}

bool IsAlwaysHiddenColumn(int column)
{
    // Hides columns 26, 27 and 39 to 41, and also any number above 41.
    return column == COL_TOTAL_ROTATION || column == COL_ERROR_TAG || column >= COL_DEBUG_0;
}

std::bitset<RESULT_COLUMN_COUNT> VisibleColumns(uint32_t columnDisplay, double dataFormatVersion)
{
    // Starts all false, so columns that no group names (26, 27 and the debug columns) stay hidden
    // whatever the bits are.
    std::bitset<RESULT_COLUMN_COUNT> shown;
    auto show = [&shown](std::initializer_list<int> columns, bool on) {
        for (int c : columns)
            shown[static_cast<size_t>(c)] = on;
    };
    // Secondary is not a group of its own: it only adds the secondary toolfaces to the extra and
    // magnetic groups.
    const bool secondary = (columnDisplay & GROUP_SECONDARY) != 0;
    const bool extra = (columnDisplay & GROUP_EXTRA) != 0;
    const bool magnetic = (columnDisplay & GROUP_MAGNETIC) != 0;
    const bool quality = (columnDisplay & GROUP_QUALITY) != 0;
    // With the default 767 (0x2FF), every group from Time to Method is on but Raw data and
    // Secondary are off. The shown columns are then 0 to 8, 10, 12 to 17, 19 to 23, 25, 28 and 29,
    // plus 24 from version 3.8.
    show({COL_STATION}, true);
    show({COL_TIME}, (columnDisplay & GROUP_TIME) != 0);
    show({2, 3, 4}, (columnDisplay & GROUP_BASIC) != 0);
    show({5, 6, 7}, (columnDisplay & GROUP_COORDINATES) != 0);
    show({8, 10, 12}, extra);
    show({9, 11}, extra && secondary);
    show({13, 14, 15, 16, 17, 19, 20}, magnetic);
    show({18}, magnetic && secondary);
    show({21, 22, 23, 25}, quality);
    // The version is compared as a double, so 3.8 itself passes and any smaller value leaves
    // column 24 off even with Quality on.
    show({24}, quality && dataFormatVersion >= 3.8);
    show({28, 29}, (columnDisplay & GROUP_METHOD) != 0);
    show({30, 31, 32, 33, 34, 35, 36, 37, 38}, (columnDisplay & GROUP_RAW_DATA) != 0);
    return shown;
}

int DisplayDecimals(const QString &displayFormat)
{
    // Counts only the run of '0' right after the first point: "#0.00" gives 2, "#0" gives 0, and
    // "#0.0#" gives 1 because the '#' ends the run.
    const qsizetype point = displayFormat.indexOf(QLatin1Char('.'));
    if (point < 0)
        return 0;
    int decimals = 0;
    for (qsizetype i = point + 1; i < displayFormat.size() && displayFormat[i] == QLatin1Char('0'); ++i)
        ++decimals;
    return decimals;
}
