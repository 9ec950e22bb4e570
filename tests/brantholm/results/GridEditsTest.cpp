// Edits in the result grid: which cells take them, the typed value's check,
// what depth, gyro azimuth and magnetic azimuth edits do to the station, the
// edit left for the idle step, the reference pick's rows and the cell hints.
#include "GridFixture.h"

#include "brantholm/core/results/Gridedits.h"
#include "platform/ScriptedMessageService.h"

#include <cmath>
#include <cstring>
#include <gtest/gtest.h>
#include <numbers>

using namespace results_test;

namespace {

// Radians per degree, degrees per radian, and feet per metre.
constexpr double kDeg = std::numbers::pi / 180.0;
constexpr double kDegrees = 180.0 / std::numbers::pi;
constexpr double kFeet = 3.280839895013123;

// Display units for an edit: angles in degrees, depths in metres multiplied by depthFactor, e.g.
// kFeet for feet, at one or two decimals.
TEditUnits Units(bool highResolution = false, double depthFactor = 1.0)
{
    TEditUnits units;
    units.HighResolution = highResolution;
    units.DepthFactor = depthFactor;
    units.AngleFactor = kDegrees;
    return units;
}

// A depth shot at 100 m, inclined 30 degrees towards 40 degrees, with the
// baselines of the preliminary grid.
ResultType Shot()
{
    // Each baseline is set equal to the current value, so an edit is marked only when it differs
    // from these at the shown resolution.
    ResultType s = Station(3, 100, Tangent(30 * kDeg, 40 * kDeg));
    s.GyroToolface = 1.25;
    s.BaselineDepth = s.Depth;
    s.BaselineGyroAzimuth = s.GyroAzimuth;
    s.BaselineMagAzimuth = s.MagAzimuth;
    return s;
}

// Azimuth of an orientation row, measured from the second component towards the first, matching
// how the magnetic tangent is built below.
double RowAzimuth(const double (&row)[3]) { return std::atan2(row[0], row[1]); }

} // namespace

TEST(GridEdits, AngleChangeCountsAtTheShownResolution)
{
    struct Case {
        int decimals;
        double from, to; // degrees
        bool changed;
    };
    // At one decimal, 10 to 10.04 still shows 10.0, while 10.05 rounds up; 0.01 and 359.99 both
    // show as the same angle after wrapping, but differ at two decimals; 45 and 405 are one turn
    // apart and count as unchanged.
    for (const Case &c : {Case{1, 10, 10.04, false}, Case{1, 10, 10.05, true}, Case{1, 10, 9.95, true},
                          Case{1, 0.01, 359.99, false}, Case{2, 0.01, 359.99, true}, Case{2, 10, 10.004, false},
                          Case{2, 10, 10.005, true}, Case{1, 359.9, 0.1, true}, Case{1, 0, 180, true},
                          Case{1, 45, 405, false}}) {
        EXPECT_EQ(AngleChangedAtResolution(c.decimals, c.from * kDeg, c.to * kDeg, kDegrees), c.changed)
            << c.decimals << " " << c.from << " -> " << c.to;
    }
}

TEST(GridEdits, DepthEditMarksChangesBeyondTheResolution)
{
    struct Case {
        bool highResolution;
        double factor;
        double typed;
        bool marked;
        double depth; // metres
    };
    // In feet, 328.08 is within 0.05 of the 100 m baseline (about 328.084 ft) and stays unmarked,
    // while 328.2 is marked; either way the depth is stored in metres, divided by kFeet.
    for (const Case &c : {Case{false, 1, 100.04, false, 100.04}, Case{false, 1, 100.05, true, 100.05},
                          Case{false, 1, 99.95, true, 99.95}, Case{true, 1, 100.004, false, 100.004},
                          Case{true, 1, 100.005, true, 100.005}, Case{true, kFeet, 328.08, false, 328.08 / kFeet},
                          Case{false, kFeet, 328.2, true, 328.2 / kFeet}}) {
        ResultType s = Shot();
        // A depth edit always leaves a pending depth edit, whether or not it is marked.
        EXPECT_EQ(iCommitGridEdit(s, COL_DEPTH, c.typed, Units(c.highResolution, c.factor)), PENDING_EDIT_DEPTH);
        EXPECT_EQ((s.EditFlags & RESULT_EDIT_DEPTH) != 0, c.marked) << c.typed;
        EXPECT_NEAR(s.Depth, c.depth, 1e-12);
    }
    // Typing the baseline back clears the mark; other marks stay.
    ResultType s = Shot();
    s.EditFlags = RESULT_EDIT_MAG_AZIMUTH;
    iCommitGridEdit(s, COL_DEPTH, 120, Units());
    EXPECT_EQ(s.EditFlags, RESULT_EDIT_DEPTH | RESULT_EDIT_MAG_AZIMUTH);
    // 100.02 m is within resolution of the 100 m baseline, so only the depth mark clears.
    iCommitGridEdit(s, COL_DEPTH, 100.02, Units());
    EXPECT_EQ(s.EditFlags, RESULT_EDIT_MAG_AZIMUTH);
}

TEST(GridEdits, GyroAzimuthEditTurnsTheOrientationAboutTheVertical)
{
    const ResultType before = Shot();
    ResultType s = before;
    // 370 degrees is accepted and is 10 degrees.
    EXPECT_EQ(iCommitGridEdit(s, COL_GYRO_AZIMUTH, 370, Units()), PENDING_EDIT_GYRO_AZIMUTH);
    EXPECT_NEAR(s.GyroAzimuth, 10 * kDeg, 1e-12);
    EXPECT_NEAR(RowAzimuth(s.Orientation[2]), 10 * kDeg, 1e-12);
    EXPECT_TRUE(s.EditFlags & RESULT_EDIT_GYRO_AZIMUTH);
    // Every row turned by the same angle; inclination, orthonormality and the
    // stored toolface kept.
    EXPECT_NEAR(std::remainder(RowAzimuth(s.Orientation[0]) - RowAzimuth(before.Orientation[0]), 2 * std::numbers::pi),
                -30 * kDeg, 1e-12);
    for (int r = 0; r < 3; ++r) {
        // The vertical component of each row is unchanged, so inclination is kept, and each row
        // stays a unit vector.
        EXPECT_NEAR(s.Orientation[r][2], before.Orientation[r][2], 1e-12) << r;
        EXPECT_NEAR(std::hypot(s.Orientation[r][0], s.Orientation[r][1], s.Orientation[r][2]), 1, 1e-12) << r;
    }
    // Rows 0 and 2 must stay perpendicular after the turn.
    EXPECT_NEAR(s.Orientation[0][0] * s.Orientation[2][0] + s.Orientation[0][1] * s.Orientation[2][1] +
                    s.Orientation[0][2] * s.Orientation[2][2],
                0, 1e-12);
    EXPECT_EQ(s.GyroToolface, 1.25);

    // Within the resolution of one decimal: no mark, yet the value is taken.
    for (const auto &[typed, marked] : {std::pair{40.04, false}, std::pair{40.05, true}, std::pair{39.96, false}}) {
        ResultType t = Shot();
        iCommitGridEdit(t, COL_GYRO_AZIMUTH, typed, Units());
        EXPECT_EQ((t.EditFlags & RESULT_EDIT_GYRO_AZIMUTH) != 0, marked) << typed;
        EXPECT_NEAR(t.GyroAzimuth, typed * kDeg, 1e-12);
    }
    // Typed back to the baseline: the mark goes.
    iCommitGridEdit(s, COL_GYRO_AZIMUTH, 40, Units());
    EXPECT_FALSE(s.EditFlags & RESULT_EDIT_GYRO_AZIMUTH);
}

TEST(GridEdits, MagneticAzimuthEditRebuildsTheTangent)
{
    ResultType s = Shot();
    EXPECT_EQ(iCommitGridEdit(s, COL_MAG_AZIMUTH, 100, Units()), PENDING_EDIT_MAG_AZIMUTH);
    EXPECT_NEAR(s.MagAzimuth, 100 * kDeg, 1e-12);
    // For an inclination of 30 degrees the horizontal part has length sin 30° = 0.5, split by the
    // new azimuth, and the vertical part is -cos 30°.
    const double horizontal = std::sin(30 * kDeg);
    EXPECT_NEAR(s.MagTangent[0], std::sin(100 * kDeg) * horizontal, 1e-12);
    EXPECT_NEAR(s.MagTangent[1], std::cos(100 * kDeg) * horizontal, 1e-12);
    EXPECT_NEAR(s.MagTangent[2], -std::cos(30 * kDeg), 1e-12);
    EXPECT_TRUE(s.EditFlags & RESULT_EDIT_MAG_AZIMUTH);
    // Typing the baseline plus 0.04 degrees shows the same value at one decimal, so the mark
    // clears.
    iCommitGridEdit(s, COL_MAG_AZIMUTH, s.BaselineMagAzimuth * kDegrees + 0.04, Units());
    EXPECT_FALSE(s.EditFlags & RESULT_EDIT_MAG_AZIMUTH);

    // A vertical tangent stays vertical, also when its vertical part rounds past one.
    for (double z : {1.0, -1.0, -1.0 - 4e-16}) {
        ResultType v = Shot();
        v.MagTangent[0] = v.MagTangent[1] = 0;
        v.MagTangent[2] = z;
        iCommitGridEdit(v, COL_MAG_AZIMUTH, 55, Units());
        EXPECT_EQ(v.MagTangent[0], 0) << z;
        EXPECT_EQ(v.MagTangent[1], 0) << z;
        EXPECT_EQ(v.MagTangent[2], z);
    }
}

TEST(GridEdits, OtherColumnsChangeNothing)
{
    for (int column : {COL_STATION, COL_TIME, COL_INCLINATION, COL_GYRO_EAST, COL_GYRO_TOOLFACE, COL_QUALITY}) {
        const ResultType before = Shot();
        ResultType s = before;
        // Edits to any other column return no pending edit, and memcmp over the whole record
        // proves no byte changed.
        EXPECT_EQ(iCommitGridEdit(s, column, 12.5, Units()), PENDING_EDIT_NONE) << column;
        EXPECT_EQ(std::memcmp(&s, &before, sizeof s), 0) << column;
    }
}

TEST(GridEdits, PendingGyroEditIsNotDroppedByLaterEdits)
{
    struct Case {
        int pending, edit, combined;
    };
    // From this table, a pending 2 survives any later edit, a later 0 keeps whatever is pending,
    // and in every other case the later edit replaces the pending one.
    for (const Case &c : {Case{0, 1, 1}, Case{0, 2, 2}, Case{0, 3, 3}, Case{1, 3, 3}, Case{3, 1, 1}, Case{1, 2, 2},
                          Case{2, 1, 2}, Case{2, 3, 2}, Case{2, 0, 2}, Case{1, 0, 1}, Case{0, 0, 0}})
        EXPECT_EQ(CombinePendingEdits(c.pending, c.edit), c.combined) << c.pending << " + " << c.edit;
}

TEST(GridEdits, TypedValueMustBeANumber)
{
    platform::ScriptedMessageService boxes;
    double value = 0;
    EXPECT_TRUE(GridResultCellValidate(QStringLiteral("12.5"), &value));
    EXPECT_EQ(value, 12.5);
    EXPECT_TRUE(GridResultCellValidate(QStringLiteral(" -3 "), &value));
    EXPECT_EQ(value, -3);
    EXPECT_EQ(boxes.Count(), 0u);
    // Empty text, trailing characters, "nan" and "inf" are all refused; the output value stays 7,
    // and each refusal shows the same error box.
    for (const char *text : {"abc", "", "N/A", "12.5x", "nan", "inf"}) {
        value = 7;
        EXPECT_FALSE(GridResultCellValidate(QString::fromLatin1(text), &value)) << text;
        EXPECT_EQ(value, 7) << text;
        ASSERT_GE(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().caption, "Bad value");
        EXPECT_EQ(boxes.Last().text, "Invalid floating point number");
        EXPECT_EQ(boxes.Last().icon, platform::MessageIcon::Error);
    }
    // Six refusals, six boxes: each refusal shows exactly one box.
    EXPECT_EQ(boxes.Count(), 6u);
}

TEST(GridEdits, EditableCellsAndPickableRows)
{
    GridSetup g;
    ResultType reference = Station(0, RESULT_NO_DEPTH, Tangent(0, 0), TARGET_SIGHTED_AZIMUTH | STATION_SIGHTED);
    ResultType collar = Station(1, 0, Tangent(0, 0), TARGET_DEPTH_SHOT | STATION_INSERTED);
    ResultType pause = Station(2, 12, Tangent(0.2, 0.5), TARGET_PAUSE_START);
    ResultType shot = Station(3, 20, Tangent(0.2, 0.5));
    const int hole = g.Data.AddHole("H", {reference, collar, pause, shot});
    const TResultGrid grid = g.Build(hole);
    // Row 0 is the header; rows 1 to 4 show stations 0 to 3 in order.
    ASSERT_EQ(grid.RowCount(), 4);
    // Rows 1 to 4 of the window: sight, collar, pause, shot.
    EXPECT_FALSE(GridResultCanEditCell(grid, 1, COL_DEPTH)); // "Sight"
    EXPECT_TRUE(GridResultCanEditCell(grid, 1, COL_GYRO_AZIMUTH));
    for (int row = 2; row <= 4; ++row)
        for (int column : {COL_DEPTH, COL_GYRO_AZIMUTH, COL_MAG_AZIMUTH})
            EXPECT_TRUE(GridResultCanEditCell(grid, row, column)) << row << " " << column;
    for (int column : {COL_STATION, COL_TIME, COL_INCLINATION, COL_GYRO_EAST, COL_MAG_EAST, COL_QUALITY})
        EXPECT_FALSE(GridResultCanEditCell(grid, 4, column)) << column;
    EXPECT_FALSE(GridResultCanEditCell(grid, 3, COL_GYRO_EAST)); // "N/A" of a pause
    EXPECT_FALSE(GridResultCanEditCell(grid, 0, COL_DEPTH));      // header
    EXPECT_FALSE(GridResultCanEditCell(grid, 5, COL_DEPTH));      // below the rows
    // A preliminary grid has no azimuth to edit yet.
    const TResultGrid preliminary = g.Build(hole, DEFAULT_COLUMN_DISPLAY, true);
    EXPECT_FALSE(GridResultCanEditCell(preliminary, 4, COL_GYRO_AZIMUTH));
    EXPECT_TRUE(GridResultCanEditCell(preliminary, 4, COL_DEPTH));

    // Only the real depth shot may be picked as the reference.
    for (int row = 0; row <= 5; ++row)
        EXPECT_EQ(ReferenceRowStation(grid, g.Data.Stations, row) != nullptr, row == 4) << row;
    // The pointer refers to the station held in the data, at index 3.
    EXPECT_EQ(ReferenceRowStation(grid, g.Data.Stations, 4), &g.Data.Stations.At(3));
}

TEST(GridEdits, HintsExplainColoursAndFonts)
{
    auto cell = [](std::optional<TRgb> background, TRgb font, bool bold = false) {
        TResultCell c;
        c.Text = QStringLiteral("12.5");
        c.Background = background;
        c.Foreground = font;
        c.Bold = bold;
        return c;
    };
    // A background that carries no hint of its own.
    const TRgb plain{153, 255, 255};
    const QString bullet = QStringLiteral("\n• ");
    struct Case {
        TResultCell cell;
        int column;
        bool overflow;
        QString hint;
    };
    const Case cases[] = {
        {cell(plain, FONT_BLACK), COL_DEPTH, false, QString()},
        {cell(plain, FONT_BLACK), COL_DEPTH, true, QStringLiteral("12.5")},
        {cell(ROW_INSERTED, FONT_BLACK), COL_DEPTH, false,
         QStringLiteral("Zero-depth or tie-in station inserted by software.")},
        {cell(ROW_COMPROMISED, FONT_BAD_GYRO), COL_FIELD, false,
         QStringLiteral("Bad gyro data or data gap found: azimuth,\ncoordinates, and toolface are not reliable.")},
        {cell(ROW_COMPROMISED, FONT_BLACK), COL_FIELD, false,
         QStringLiteral("Bad gyro data elsewhere in the\nsurvey has compromised this data.")},
        {cell(plain, FONT_OVERRANGE), COL_FIELD, false,
         QStringLiteral("Interval contains over-ranged gyro data\nthat may adversely affect data reliability.")},
        {cell(ROW_REFERENCE, FONT_BLACK), COL_FIELD, false,
         QStringLiteral("Reading used as the reference for the survey.")},
        {cell(plain, FONT_BLACK, true), COL_DEPTH, false, QStringLiteral("Depth has been modified")},
        {cell(plain, FONT_BLACK, true), COL_GYRO_AZIMUTH, false,
         QStringLiteral("This (or earlier) gyro azimuth has been modified")},
        {cell(plain, FONT_BLACK, true), COL_GYRO_TOOLFACE, false,
         QStringLiteral("Toolface not available owing to gyro azimuth modification")},
        {cell(plain, FONT_BLACK, true), COL_SEC_GYRO_TOOLFACE, false,
         QStringLiteral("Toolface not available owing to gyro azimuth modification")},
        {cell(plain, FONT_BLACK, true), COL_MAG_AZIMUTH, false, QString()},
        // The full text first, then each line after a bullet.
        {cell(ROW_COMPROMISED, FONT_BAD_GYRO, true), COL_GYRO_AZIMUTH, true,
         QStringLiteral("12.5") + bullet +
             QStringLiteral("Bad gyro data or data gap found: azimuth,\ncoordinates, and toolface are not reliable.") +
             bullet + QStringLiteral("This (or earlier) gyro azimuth has been modified")},
    };
    // Row 3 is a data row; the last argument is the column's hint, which only the header row uses.
    for (const Case &c : cases)
        EXPECT_EQ(GridCellHint(c.cell, 3, c.column, c.overflow, QStringLiteral("unused")), c.hint)
            << c.column << " " << c.hint.toStdString();
    // The header row shows the column's hint, after its text when that does not fit.
    TResultCell header;
    header.Text = QStringLiteral("Gyro Az");
    EXPECT_EQ(GridCellHint(header, 0, COL_GYRO_AZIMUTH, false, QStringLiteral("Azimuth")), "Azimuth");
    // When the header text does not fit, the hint is the text, then a bullet, then the column
    // hint.
    EXPECT_EQ(GridCellHint(header, 0, COL_GYRO_AZIMUTH, true, QStringLiteral("Azimuth")),
              QStringLiteral("Gyro Az") + bullet + QStringLiteral("Azimuth"));
}

TEST(GridEdits, TypedValuesTheRecordCannotHoldAreRefusedWithTheBadValueBox)
{
    // Gons per radian; a full circle is 400 gons.
    constexpr double kGons = 63.66197723675813;
    TEditUnits feet = Units(false, kFeet);
    TEditUnits gons = Units();
    gons.AngleFactor = kGons;
    gons.FullCircle = 400;
    const QString badDepth = QStringLiteral("Not a depth a station can have: ");
    const QString badAngle = QStringLiteral("Angle too large to be held as the angle it reads as.");
    struct Case {
        int column;
        const char *typed;
        TEditUnits units;
        QString refusal; // the box's text; "" when the value is taken
    };
    // The depth limit holds in metres: 65617 ft is just over 20000 m and is refused, while 65616
    // ft is just under it and is taken.
    const Case cases[] = {
        // Depths the depth/time file reader refuses, in metres and in feet.
        {COL_DEPTH, "-5", Units(), badDepth + QStringLiteral("depth below 0.")},
        {COL_DEPTH, "-0.001", Units(), badDepth + QStringLiteral("depth below 0.")},
        {COL_DEPTH, "1.7e308", Units(), badDepth + QStringLiteral("depth of 20000 m or more.")},
        {COL_DEPTH, "20000", Units(), badDepth + QStringLiteral("depth of 20000 m or more.")},
        {COL_DEPTH, "65617", feet, badDepth + QStringLiteral("depth of 20000 m or more.")},
        {COL_DEPTH, "-1", feet, badDepth + QStringLiteral("depth below 0.")},
        {COL_DEPTH, "0", Units(), QString()},
        {COL_DEPTH, "21", Units(), QString()},
        {COL_DEPTH, "19999.99", Units(), QString()},
        {COL_DEPTH, "65616", feet, QString()},
        // Angles: any number of turns that keeps the angle itself; not one
        // whose radians have lost it.
        {COL_MAG_AZIMUTH, "-1e300", Units(), badAngle},
        {COL_MAG_AZIMUTH, "1e300", Units(), badAngle},
        {COL_MAG_AZIMUTH, "1.7e308", Units(), badAngle},
        {COL_GYRO_AZIMUTH, "-1e300", Units(), badAngle},
        {COL_GYRO_AZIMUTH, "1.7e308", gons, badAngle},
        {COL_MAG_AZIMUTH, "370", Units(), QString()},
        {COL_MAG_AZIMUTH, "-10", Units(), QString()},
        {COL_MAG_AZIMUTH, "1000000.5", Units(), QString()},
        {COL_GYRO_AZIMUTH, "-725.5", Units(), QString()},
        {COL_GYRO_AZIMUTH, "450", gons, QString()},
        {COL_GYRO_AZIMUTH, "359.99", Units(true), QString()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.typed) + " in column " + std::to_string(c.column));
        // Each case gets its own message service, so its box count starts from zero.
        platform::ScriptedMessageService boxes;
        double value = 7;
        const bool taken = GridResultCellValidate(QString::fromLatin1(c.typed), c.column, c.units, &value);
        EXPECT_EQ(taken, c.refusal.isEmpty());
        if (taken) {
            // A taken value is exactly what the text parses to, and no box is shown.
            EXPECT_EQ(value, QString::fromLatin1(c.typed).toDouble());
            EXPECT_EQ(boxes.Count(), 0u);
            // What the record then holds is finite and the angle typed.
            ResultType s = Shot();
            iCommitGridEdit(s, c.column, value, c.units);
            const double coordinates[] = {s.Depth, s.MagTangent[0], s.MagTangent[1], s.Orientation[2][0],
                                          s.Orientation[2][1]};
            for (double x : coordinates)
                EXPECT_TRUE(std::isfinite(x));
            if (c.column != COL_DEPTH) {
                const double held = c.column == COL_MAG_AZIMUTH ? std::atan2(s.MagTangent[0], s.MagTangent[1])
                                                                : s.GyroAzimuth;
                // The typed value reduced by whole turns must match the held angle at two
                // decimals, e.g. -725.5 degrees becomes -5.5, which matches a held 354.5 after
                // wrapping.
                EXPECT_FALSE(AngleChangedAtResolution(2, std::fmod(value, c.units.FullCircle) / c.units.AngleFactor,
                                                      held, c.units.AngleFactor));
            }
            continue;
        }
        EXPECT_EQ(value, 7);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().caption, "Bad value");
        EXPECT_EQ(boxes.Last().text, c.refusal);
        EXPECT_EQ(boxes.Last().icon, platform::MessageIcon::Error);
    }
    // What is no number at all is refused as before.
    platform::ScriptedMessageService boxes;
    double value = 7;
    // 1e400 does not fit in a double, so it is refused with the message for an invalid number, not
    // with the message for a bad depth.
    EXPECT_FALSE(GridResultCellValidate(QStringLiteral("1e400"), COL_DEPTH, Units(), &value));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, "Invalid floating point number");
}
