#pragma once
// The result column table shared by every result window: title, hint,
// result-file print format, display format, colour and column group of each
// of the 42 columns, and which columns the group bits of ColumnDisplay show.
//
// Plain values only (colours as red, green, blue), so the grid model, the
// result writers and the window's view read the same table.
#include <QString>
#include <QStringList>
#include <array>
#include <bitset>
#include <cstdint>

inline constexpr int RESULT_COLUMN_COUNT = 42;

// A colour as red, green, blue (0 to 255 each).
struct TRgb {
    uint8_t Red = 0;
    uint8_t Green = 0;
    uint8_t Blue = 0;
    friend bool operator==(const TRgb &, const TRgb &) = default;
};

// Column numbers the other units name.
enum ResultColumn : int {
    COL_STATION = 0,
    COL_TIME = 1,
    COL_DEPTH = 2,
    COL_INCLINATION = 3,
    COL_GYRO_AZIMUTH = 4,
    COL_GYRO_EAST = 5,
    COL_GYRO_NORTH = 6,
    COL_GYRO_ELEVATION = 7,
    COL_GRAV_TOOLFACE = 8,
    COL_SEC_GRAV_TOOLFACE = 9,
    COL_GYRO_TOOLFACE = 10,
    COL_SEC_GYRO_TOOLFACE = 11,
    COL_TEMPERATURE = 12,
    COL_MAG_AZIMUTH = 13,
    COL_MAG_EAST = 14,
    COL_MAG_NORTH = 15,
    COL_MAG_ELEVATION = 16,
    COL_MAG_TOOLFACE = 17,
    COL_SEC_MAG_TOOLFACE = 18,
    COL_FIELD = 19,
    COL_MAG_DIP = 20,
    COL_QUALITY = 21,
    COL_PENALTY = 22,
    COL_ACCELERATION = 23,
    COL_BATTERY = 24,
    COL_NET_ROTATION = 25,
    COL_TOTAL_ROTATION = 26,
    COL_ERROR_TAG = 27,
    COL_METHOD = 28,
    COL_DOGLEG_CAP = 29,
    COL_ACCEL_X = 30,
    COL_MAG_X = 33,
    COL_ROT_X = 36,
    COL_DEBUG_0 = 39,
    COL_DEBUG_1 = 40,
    COL_DEBUG_2 = 41,
};

// Bits of ColumnDisplay: 1 shifted left by the group button's index.
enum : uint32_t {
    GROUP_TIME = 0x002,
    GROUP_BASIC = 0x004,
    GROUP_COORDINATES = 0x008,
    GROUP_EXTRA = 0x010,
    GROUP_MAGNETIC = 0x020,
    GROUP_QUALITY = 0x040,
    GROUP_METHOD = 0x080,
    GROUP_RAW_DATA = 0x100,
    GROUP_SHOW_PAUSE = 0x200,
    GROUP_SECONDARY = 0x400,
};
// The stored default: Time to Method and Show pause down.
inline constexpr uint32_t DEFAULT_COLUMN_DISPLAY = 767;

// The table. Titles and hints are the texts in force; entry 3 and the
// resolution-dependent formats change with the settings below.
class TResultColumns {
public:
    TResultColumns();

    QStringList ColumnTitles;
    QStringList ColumnHints;
    QStringList ColumnPrintFormats;   // printf-style formats of the result text file
    QStringList ColumnDisplayFormats; // float-format patterns of the grid cells
    std::array<TRgb, RESULT_COLUMN_COUNT> ColumnColours{};

    // Columns 3, 4 and 13 with two decimals ("%9.2lf ", "#0.00") or one.
    void ApplyHighResolution(bool highRes);
    // Title 3: "Incl" when the inclination is zero at vertical, else "Dip".
    void SetInclinationTitle(bool zeroAngleVertical);
};

// Columns that never reach the result files or the grid's display.
bool IsAlwaysHiddenColumn(int column);

// The columns shown by the group bits `columnDisplay` (column 0 always).
// Battery voltage needs data format version 3.8 or later.
std::bitset<RESULT_COLUMN_COUNT> VisibleColumns(uint32_t columnDisplay, double dataFormatVersion);

// Decimals of a display format such as "#0.00" (digits after the point).
int DisplayDecimals(const QString &displayFormat);
