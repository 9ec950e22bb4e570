// The result grid model: cell texts, markers, colours, hidden rows and
// columns, chart points.
#include "GridFixture.h"

#include "platform/ScriptedMessageService.h"

#include <cmath>
#include <gtest/gtest.h>
#include <numbers>

using namespace results_test;

namespace {
// Multiplies degrees into radians: the tests hand Tangent radians and expect degree texts back, so
// 30 * kDeg shows as "30.0" in the inclination column.
constexpr double kDeg = std::numbers::pi / 180.0;

// Lists the column indices the grid does not hide, in ascending order, so that whole visibility
// patterns can be compared with one EXPECT_EQ.
std::vector<int> ShownColumns(const TResultGrid &grid)
{
    std::vector<int> shown;
    for (int c = 0; c < RESULT_COLUMN_COUNT; ++c)
        if (!grid.ColumnHidden(c))
            shown.push_back(c);
    return shown;
}
} // namespace

TEST(ResultColumns, GroupsShowTheirColumns)
{
    struct Case {
        uint32_t bits;
        double version;
        std::vector<int> shown;
    };
    // Bits 767 below version 3.8 give this set. The same bits at 3.8 differ only by column 24, so
    // the version alone decides whether that column shows.
    const std::vector<int> defaults = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23, 25, 28, 29};
    const std::vector<int> withBattery = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 12, 13, 14, 15, 16, 17, 19, 20, 21, 22, 23, 24, 25, 28, 29};
    // Column 0 shows in every case, even with no group bits. GROUP_SECONDARY adds nothing by
    // itself, and its columns appear only together with EXTRA (8 to 12) or MAGNETIC (13 to 20).
    for (const Case &c : {Case{0, 3.8, {0}}, Case{767, 3.79, defaults}, Case{767, 3.8, withBattery},
                          Case{GROUP_SECONDARY, 3.8, {0}}, Case{GROUP_SECONDARY | GROUP_EXTRA, 3.8, {0, 8, 9, 10, 11, 12}},
                          Case{GROUP_SECONDARY | GROUP_MAGNETIC, 3.8, {0, 13, 14, 15, 16, 17, 18, 19, 20}},
                          Case{GROUP_RAW_DATA, 3.8, {0, 30, 31, 32, 33, 34, 35, 36, 37, 38}}}) {
        std::vector<int> shown;
        // VisibleColumns yields one bit per column. The loop turns the set bits into indices for
        // comparison with the expected list.
        const auto bits = VisibleColumns(c.bits, c.version);
        for (int col = 0; col < RESULT_COLUMN_COUNT; ++col)
            if (bits.test(static_cast<size_t>(col)))
                shown.push_back(col);
        // Streams the case's bits and version so that a failing case names itself among the seven.
        EXPECT_EQ(shown, c.shown) << c.bits << " " << c.version;
    }
    TResultColumns columns;
    // High resolution changes the print format of column 13 and the display format of column 3,
    // both to two decimals.
    columns.ApplyHighResolution(true);
    EXPECT_EQ(columns.ColumnPrintFormats[13], "%9.2lf ");
    EXPECT_EQ(columns.ColumnDisplayFormats[3], "#0.00");
    // The inclination title switch retitles column 3.
    columns.SetInclinationTitle(true);
    EXPECT_EQ(columns.ColumnTitles[3], "Incl");
    EXPECT_EQ(columns.ColumnColours[5], (TRgb{255, 204, 204}));
}

TEST(ResultGrid, DisplayNumbersRoundHalfAwayFromZeroInTheUsersLocale)
{
    double value = 0;
    // 0.125 is exact in binary, so this is a true half: it rounds away from zero to 0.13. The
    // optional out-argument receives the rounded number as well as the text.
    EXPECT_EQ(FormatDisplayNumber(0.125, 2, QLocale::c(), &value), "0.13");
    EXPECT_DOUBLE_EQ(value, 0.13);
    EXPECT_EQ(FormatDisplayNumber(-0.125, 2, QLocale::c()), "-0.13");
    EXPECT_EQ(FormatDisplayNumber(2.5, 0, QLocale::c()), "3");
    // -0.001 rounds to zero, and both the text and the value lose the sign: "0.00" and +0.0, never
    // "-0.00".
    EXPECT_EQ(FormatDisplayNumber(-0.001, 2, QLocale::c(), &value), "0.00");
    EXPECT_FALSE(std::signbit(value));
    // The German locale swaps in a decimal comma but adds no group separator, so 12345.375 becomes
    // "12345,38".
    EXPECT_EQ(FormatDisplayNumber(12345.375, 2, QLocale(QLocale::German), &value), "12345,38");
    EXPECT_DOUBLE_EQ(value, 12345.38);
    EXPECT_EQ(FormatDisplayNumber(2.675, 2, QLocale::c()), "2.67"); // 2.67499999... in binary
    // NaN gives "N/A" as text and leaves NaN in the out-value.
    EXPECT_EQ(FormatDisplayNumber(std::nan(""), 1, QLocale::c(), &value), "N/A");
    EXPECT_TRUE(std::isnan(value));
    // The decimal count comes first and the value second: 0.26 at one decimal is 0.3.
    EXPECT_EQ(RoundToDecimals(1, 0.26), 0.3);
}

TEST(ResultGrid, RowsShowTheStationValues)
{
    GridSetup g;
    g.Switches.CheckDogleg = true;
    // The limit is set in stored units so that it shows as 0.26 display units. At one decimal that
    // becomes the "0.3" in the dogleg column.
    g.Display.DoglegLimit = 0.26 / g.Display.AngleFactor;
    // The station index 4 shows as "5": the station column counts from one.
    ResultType s = Station(4, 1.5, Tangent(30 * kDeg, 100 * kDeg));
    s.Time = 1765700000; // 2025-12-14 08:13:20 UTC
    const int hole = g.Data.AddHole("H", {s});
    const TResultGrid grid = g.Build(hole);
    ASSERT_EQ(grid.RowCount(), 1);
    EXPECT_TRUE(grid.GridFilled());
    EXPECT_EQ(grid.Row(0).StationIndex, 0);
    // Building writes each station's row back into the station record as row index plus one.
    // Stations without a row get -1 (see the reference test).
    EXPECT_EQ(g.Data.Stations.At(0).GridRow, 1);
    EXPECT_EQ(Cell(grid, 0, COL_STATION), "5");
    EXPECT_EQ(Cell(grid, 0, COL_TIME), "2025-12-14 08:13:20");
    EXPECT_EQ(Cell(grid, 0, COL_DEPTH), "1.50");
    EXPECT_EQ(Cell(grid, 0, COL_INCLINATION), "30.0");
    EXPECT_EQ(Cell(grid, 0, COL_GYRO_AZIMUTH), "100.0");
    EXPECT_EQ(Cell(grid, 0, COL_GYRO_EAST), "0.00");
    EXPECT_EQ(Cell(grid, 0, COL_QUALITY), "7.0");
    EXPECT_EQ(Cell(grid, 0, COL_PENALTY), "2.0");
    EXPECT_EQ(Cell(grid, 0, COL_ACCELERATION), "1.0000");
    EXPECT_EQ(Cell(grid, 0, COL_BATTERY), "3.62");
    EXPECT_EQ(Cell(grid, 0, COL_NET_ROTATION), "1.1");
    EXPECT_EQ(Cell(grid, 0, COL_TOTAL_ROTATION), "0");
    EXPECT_EQ(Cell(grid, 0, COL_METHOD), "SLxWD"); // R9 with the linear default
    EXPECT_EQ(Cell(grid, 0, COL_DOGLEG_CAP), "0.3");
    EXPECT_EQ(Cell(grid, 0, COL_MAG_X), "12000");
    // The third of the rotation columns.
    EXPECT_EQ(Cell(grid, 0, COL_ROT_X + 2), "0.92");
    EXPECT_EQ(Cell(grid, 0, COL_DEBUG_0), "-60.00");
    EXPECT_EQ(Cell(grid, 0, COL_TEMPERATURE), "25.3");
    EXPECT_EQ(g.Columns.ColumnTitles[COL_DEBUG_0], "Tool inclination per gyros");
    EXPECT_EQ(g.Columns.ColumnHints[COL_DEBUG_2], "N/A");
    // Tool x axis horizontal: gyro toolface = azimuth of the x axis (tangent azimuth + 90).
    EXPECT_EQ(Cell(grid, 0, COL_GYRO_TOOLFACE), "190.0");
    // A quality of 7.0 earns the green marker. The depth cell carries a background colour while
    // the station cell has none at all.
    EXPECT_EQ(grid.Row(0).Cells[COL_QUALITY].Image, MARKER_GREEN);
    EXPECT_EQ(grid.Row(0).Cells[COL_DEPTH].Background, (TRgb{153, 255, 255}));
    EXPECT_FALSE(grid.Row(0).Cells[COL_STATION].Background.has_value());
    // Alignment is static, so it depends only on the column; the method column is left aligned.
    EXPECT_EQ(TResultGrid::Alignment(COL_METHOD), TCellAlignment::Left);
}

TEST(ResultGrid, TheDeepestDepthAFileMayHoldNeverShowsAsTheDepthItMayNot)
{
    // 19999.99999 m, the deepest station a depth/time file may hold, would
    // round to the 20000.00 m no file may hold (in feet, to 65616.80 ft): the
    // depth cell shows it cut at its decimals instead; others round as ever.
    const struct {
        // The factor turns metres into the display unit. For example, 19999.99999 * 3.280839895 is
        // about 65616.7979, which would round to 65616.80, so the depth cell cuts it to 65616.79
        // instead.
        double factor;
        const char *deepest, *nextDeepest;
    } cases[] = {
        {1.0, "19999.99", "19999.99"},
        {3.280839895013123, "65616.79", "65616.78"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.factor);
        GridSetup g;
        g.Display.DepthFactor = c.factor;
        const int hole = g.Data.AddHole("H", {Station(0, 19999.99999, Tangent(30 * kDeg, 100 * kDeg)),
                                              Station(1, 19999.99499, Tangent(30 * kDeg, 100 * kDeg))});
        const TResultGrid grid = g.Build(hole);
        ASSERT_EQ(grid.RowCount(), 2);
        EXPECT_EQ(Cell(grid, 0, COL_DEPTH), c.deepest);
        EXPECT_EQ(Cell(grid, 1, COL_DEPTH), c.nextDeepest);
        // The cut applies to the stored cell value as well as the text, keeping it below the
        // unreachable depth.
        EXPECT_LT(grid.Row(0).Cells[COL_DEPTH].Value, 20000.0 * c.factor);
    }
}

// The five method letters, as the table shows them. The first is B for method 0 and S for method
// 1. The second is N when the instrument's non-linear switch applies and L otherwise. The third is
// C or F only after N, depending on the limit switch. The fourth is W for weighting and the fifth
// D for dogleg.
TEST(ResultGrid, MethodLettersFollowTheFitSwitches)
{
    struct Case {
        int method;
        int instrument;
        bool r4, r7, limit, weighting, dogleg;
        const char *letters;
    };
    for (const Case &c : {Case{0, 101, true, false, true, false, true, "BNCxD"},
                          Case{0, 102, true, false, true, false, false, "BLxxx"},
                          Case{0, 103, false, true, false, false, false, "BNFxx"},
                          Case{1, 104, false, false, false, false, false, "SLxxx"},
                          Case{1, 101, true, false, false, true, false, "SNFWx"}, Case{3, 101, true, false, true, true, true, "xxxxD"}}) {
        GridSetup g;
        g.Display.InstrumentType = c.instrument;
        g.Switches.CheckNonLinearR4 = c.r4;
        g.Switches.CheckNonLinearR7R9 = c.r7;
        g.Switches.CheckLimitNonLinear = c.limit;
        g.Switches.CheckStepwiseWeighting = c.weighting;
        g.Switches.CheckDogleg = c.dogleg;
        ResultType s = Station(0, 10, Tangent(0, 0));
        s.Method = static_cast<int16_t>(c.method);
        const TResultGrid grid = g.Build(g.Data.AddHole("H", {s}));
        EXPECT_EQ(Cell(grid, 0, COL_METHOD), c.letters);
    }
}

TEST(ResultGrid, UnknownInstrumentIsAnInternalError)
{
    // Records the message boxes raised while it lives, so Count and Last can check the single
    // error box.
    platform::ScriptedMessageService boxes;
    GridSetup g;
    g.Display.InstrumentType = 100;
    int status = 0;
    // The arguments after the hole are the column display bits, the preliminary flag and an
    // out-pointer for the exit status.
    g.Build(g.Data.AddHole("H", {Station(0, 10, Tangent(0, 0))}), DEFAULT_COLUMN_DISPLAY, false, &status);
    EXPECT_EQ(status, EXIT_INVALID_INSTRUMENT);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.startsWith("Invalid data revision number - Internal error"));
}

TEST(ResultGrid, QualityTextsAndMarkers)
{
    struct Case {
        double quality;
        const char *text;
        int marker;
    };
    // Zero and negative qualities have no logarithm: marked, not half filled.
    for (const Case &c : {Case{1e-7, "7.0", MARKER_GREEN}, Case{0.05, "1.3", MARKER_YELLOW},
                          Case{0.5, "0.3", MARKER_RED}, Case{RESULT_NO_FIT, "N/A", MARKER_NONE},
                          Case{0.0, "N/A", MARKER_RED}, Case{-1e-3, "N/A", MARKER_RED}}) {
        GridSetup g;
        ResultType s = Station(0, 10, Tangent(0, 0));
        s.Quality = c.quality;
        const TResultGrid grid = g.Build(g.Data.AddHole("H", {s}));
        EXPECT_EQ(Cell(grid, 0, COL_QUALITY), c.text) << c.quality;
        EXPECT_EQ(grid.Row(0).Cells[COL_QUALITY].Image, c.marker) << c.quality;
        // An N/A quality does not stop the row: the later columns are still filled.
        EXPECT_FALSE(Cell(grid, 0, COL_MAG_X + 2).isEmpty()) << "row filled to its end";
    }
    GridSetup dogleg;
    dogleg.Switches.CheckDogleg = true;
    ResultType noPenalty = Station(0, 10, Tangent(0, 0));
    // A zero penalty shows "N/A" in the penalty column, while the quality beside it keeps its own
    // text.
    noPenalty.Penalty = 0.0; // no logarithm either
    const TResultGrid penaltyGrid = dogleg.Build(dogleg.Data.AddHole("H", {noPenalty}));
    EXPECT_EQ(Cell(penaltyGrid, 0, COL_PENALTY), "N/A");
    EXPECT_EQ(Cell(penaltyGrid, 0, COL_QUALITY), "7.0");

    GridSetup off;
    // With the visual display switch off, no quality marker is drawn at all.
    off.Display.CheckDisplayVisual = false;
    const TResultGrid grid = off.Build(off.Data.AddHole("H", {Station(0, 10, Tangent(0, 0))}));
    EXPECT_EQ(grid.Row(0).Cells[COL_QUALITY].Image, MARKER_NONE);
}

TEST(ResultGrid, TimeGapMarkersJoinTheBands)
{
    EXPECT_EQ(std::vector<int>({0, 0, 1, 1, 2}), ([] {
                  std::vector<int> bands;
                  // Gaps below 120 s fall in band 0, from 120 to 299 s in band 1, and 300 s and
                  // above in band 2. ClassifyTimeGap writes the band through its reference
                  // argument.
                  for (int gap : {0, 119, 120, 299, 300}) {
                      int band = 0;
                      ClassifyTimeGap(gap, band);
                      bands.push_back(band);
                  }
                  return bands;
              }()));
    GridSetup g;
    std::vector<ResultType> stations;
    // The gaps are 60, 400 and 40 s. The 400 s gap marks both rows beside it: the earlier row's
    // lower half red, the later row's upper half red.
    const uint32_t times[] = {1000, 1060, 1460, 1500};
    for (int i = 0; i < 4; ++i) {
        stations.push_back(Station(i, 10.0 * i, Tangent(0, 0)));
        stations.back().Time = times[i];
    }
    const TResultGrid grid = g.Build(g.Data.AddHole("H", stations));
    std::vector<int> markers;
    for (int r = 0; r < grid.RowCount(); ++r)
        markers.push_back(grid.Row(r).Cells[COL_TIME].Image);
    EXPECT_EQ(markers, (std::vector<int>{MARKER_GREEN, MARKER_GREEN_OVER_RED, MARKER_RED_OVER_GREEN, MARKER_GREEN}));
}

TEST(ResultGrid, ReferenceAndPauseRows)
{
    GridSetup g;
    ResultType sight = Station(0, RESULT_NO_DEPTH, Tangent(0, 0), TARGET_SIGHTED_AZIMUTH | STATION_SIGHTED);
    ResultType reference = Station(1, RESULT_NO_DEPTH, Tangent(0, 0), TARGET_KNOWN_AZIMUTH | STATION_NO_DATA);
    ResultType magRef = Station(2, RESULT_NO_DEPTH, Tangent(0, 0), 0x105);
    ResultType pause = Station(3, 12, Tangent(0, 0), TARGET_PAUSE_START);
    pause.Quality = 0.5;
    ResultType shot = Station(4, 20, Tangent(0, 0));
    ResultType ignored = Station(5, 30, Tangent(0, 0), 0);
    // The stale row number is overwritten with -1 because this kind-0 record gets no row.
    ignored.GridRow = 7;
    const int hole = g.Data.AddHole("H", {sight, reference, magRef, pause, shot, ignored});
    TResultGrid grid = g.Build(hole);
    ASSERT_EQ(grid.RowCount(), 4); // the no-data reference and the kind-0 record get no row
    EXPECT_EQ(g.Data.Stations.At(1).GridRow, -1);
    EXPECT_EQ(g.Data.Stations.At(5).GridRow, -1);
    EXPECT_EQ(Cell(grid, 0, COL_DEPTH), "Sight");
    EXPECT_EQ(Cell(grid, 1, COL_DEPTH), "REF");
    // Columns 5 to 7 and 14 to 16 of the sighting row read N/A.
    for (int c : {5, 6, 7, 14, 15, 16})
        EXPECT_EQ(Cell(grid, 0, c), "N/A");
    EXPECT_EQ(grid.Row(0).Cells[COL_DEPTH].Background, ROW_REFERENCE);
    EXPECT_EQ(grid.Row(1).Cells[COL_FIELD].Background, ROW_REFERENCE);
    // The pause: gyro coordinates N/A, magnetic numbers, italic on its colour, no quality marker.
    EXPECT_EQ(Cell(grid, 2, COL_GYRO_EAST), "N/A");
    EXPECT_EQ(Cell(grid, 2, COL_MAG_EAST), "0.00");
    EXPECT_TRUE(grid.Row(2).Cells[COL_DEPTH].Italic);
    EXPECT_EQ(grid.Row(2).Cells[COL_DEPTH].Background, ROW_PAUSE_START);
    EXPECT_EQ(grid.Row(2).Cells[COL_QUALITY].Image, MARKER_NONE);
    EXPECT_FALSE(grid.RowHidden(2));
    // Show pause up hides the pause row only; down again shows it.
    grid.vSetColumnDisplay(DEFAULT_COLUMN_DISPLAY & ~GROUP_SHOW_PAUSE, 3.8);
    EXPECT_EQ((std::vector<bool>{grid.RowHidden(0), grid.RowHidden(1), grid.RowHidden(2), grid.RowHidden(3)}),
              (std::vector<bool>{false, false, true, false}));
    grid.vSetColumnDisplay(DEFAULT_COLUMN_DISPLAY, 3.8);
    EXPECT_FALSE(grid.RowHidden(2));
    // Charts: only the rows with gyro coordinates, then the collar lines.
    EXPECT_EQ(grid.Series(SERIES_PLAN_DATA).size(), 1u);
    EXPECT_EQ(grid.Series(SERIES_EW_COLLAR), (std::vector<TChartPoint>{{0, 0}, {0, 0}}));
}

TEST(ResultGrid, PreliminaryRowsLeaveReferenceValuesEmptyAndTakeBaselines)
{
    GridSetup g;
    ResultType s = Station(0, 10, Tangent(5 * kDeg, 0));
    s.BaselineDepth = 0;
    const int hole = g.Data.AddHole("H", {s});
    // The third argument builds the grid as preliminary.
    const TResultGrid grid = g.Build(hole, DEFAULT_COLUMN_DISPLAY, true);
    for (int c : {4, 5, 6, 7, 14, 15, 16, 21, 22, 25, 26, 27, 28, 29, 36, 37, 38})
        EXPECT_TRUE(Cell(grid, 0, c).isEmpty()) << c;
    for (int c : {0, 1, 2, 3, 8, 13, 19, 23, 30, 39})
        EXPECT_FALSE(Cell(grid, 0, c).isEmpty()) << c;
    // The baseline depth of 0 is replaced by the station's own depth, 10, written back into the
    // station data.
    EXPECT_EQ(g.Data.Stations.At(0).BaselineDepth, 10);
    EXPECT_EQ(grid.Row(0).Cells[COL_TIME].Image, MARKER_NONE);
    // The preliminary grid draws no collar lines.
    EXPECT_TRUE(grid.Series(SERIES_PLAN_COLLAR).empty());
}

TEST(ResultGrid, FarSideOfEditedAndBadStations)
{
    GridSetup g;
    std::vector<ResultType> stations;
    for (int i = 0; i < 5; ++i)
        stations.push_back(Station(i, 10.0 * i, Tangent(0, 0)));
    stations[1].EditFlags = RESULT_EDIT_GYRO_AZIMUTH; // above the reference depth 25
    stations[3].StationType |= STATION_BAD_GYRO;      // below it
    const int hole = g.Data.AddHole("H", stations);
    g.Data.Holes.At(hole).ReferenceDepth = 25;
    const TResultGrid grid = g.Build(hole);
    // With the reference at 25, the edit at depth 10 reaches rows 0 and 1, above it. The bad gyro
    // at depth 30 marks rows 3 and 4, below it. Each effect spreads away from the reference depth.
    for (int r = 0; r < 5; ++r) {
        const bool edited = r <= 1;
        EXPECT_EQ(grid.Row(r).Cells[COL_GYRO_AZIMUTH].Bold, edited) << r;
        EXPECT_EQ(Cell(grid, r, COL_GYRO_TOOLFACE) == "N/A", edited) << r;
        const bool compromised = r >= 3;
        EXPECT_EQ(grid.Row(r).Compromised, compromised) << r;
        EXPECT_EQ(grid.Row(r).Cells[COL_FIELD].Background == ROW_COMPROMISED, compromised) << r;
    }
    EXPECT_EQ(grid.Row(3).Cells[COL_FIELD].Foreground, FONT_BAD_GYRO);
}

TEST(ResultGrid, HoleWithoutDataKeepsOneEmptyRow)
{
    GridSetup g;
    // The hole's only station carries no data, so no row comes from it.
    const int hole = g.Data.AddHole("H", {Station(0, 10, Tangent(0, 0), TARGET_DEPTH_SHOT | STATION_NO_DATA)});
    const TResultGrid grid = g.Build(hole);
    EXPECT_FALSE(grid.GridFilled());
    ASSERT_EQ(grid.RowCount(), 1);
    // The empty placeholder row points at no station.
    EXPECT_EQ(grid.Row(0).StationIndex, -1);
    EXPECT_TRUE(Cell(grid, 0, COL_STATION).isEmpty());
    EXPECT_EQ(grid.HeaderText(COL_MAG_AZIMUTH), "Mag Az");
    const TResultGrid closed(hole, g.Columns, 0);
    // A display of 0 still shows columns 0 and 1, and the stored display becomes GROUP_TIME.
    EXPECT_EQ(ShownColumns(closed), (std::vector<int>{0, 1})); // Time is forced on
    EXPECT_EQ(closed.ColumnDisplay(), GROUP_TIME);
    // The lowest bit of the requested display is cleared: 0x7FF comes back as 0x7FE.
    EXPECT_EQ(TResultGrid(hole, g.Columns, 0x7FF).ColumnDisplay(), 0x7FEu);
}
