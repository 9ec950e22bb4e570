// The location page's rules without widgets: the hole values shown in display
// units, typed values accepted or refused with their boxes, and a processed
// generated survey reprocessed with a new collar, declination and toolface
// offset, checked against the generator's truth and the earlier results.
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/results/Coordinates.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/hole/Holeprocessreader.h"
#include "brantholm/core/results/Locationtab.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/read/Processparam.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/results/Resultgrid.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/NQ5Proc.h"
#include "support/ProcessingHarness.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <optional>

namespace {

// Feet per metre.
constexpr double kFeet = 3.280839895013123;
// Degrees per radian.
constexpr double kDegrees = 57.29577951308232;
// Gons per radian (200 / pi).
constexpr double kGons = 63.66197723675813;

// Six text edits and the table the core code sees them through.
struct Edits {
    std::array<platform::TextEditField, LOCATION_EDIT_COUNT> Fields;
    // The table holds pointers into Fields, so it is valid only while this Edits lives.
    TLocationEdits Table()
    {
        TLocationEdits table{};
        for (size_t e = 0; e < Fields.size(); ++e)
            table[e] = &Fields[e];
        return table;
    }
    void Set(const std::array<const char *, LOCATION_EDIT_COUNT> &texts)
    {
        for (size_t e = 0; e < Fields.size(); ++e)
            Fields[e].setText(QString::fromUtf8(texts[e]));
    }
    QString Text(int e) const { return Fields[static_cast<size_t>(e)].text(); }
};

GYRO_HOLE_INFO_TYPE SampleHole()
{
    GYRO_HOLE_INFO_TYPE hole;
    hole.CollarEasting = 1000;
    hole.CollarNorthing = 2000;
    hole.CollarElevation = 150;
    hole.MagneticDeclination = 12.5 / kDegrees;
    hole.PrimaryToolfaceOffset = 1.5;
    hole.SecondaryToolfaceOffset = -2;
    return hole;
}

TEST(LocationPage, FillsTheHoleValuesInDisplayUnits)
{
    struct Case {
        TLocationUnits units;
        std::array<const char *, LOCATION_EDIT_COUNT> texts;
    };
    // The edits are, in order: easting, northing, elevation, declination, primary offset and
    // secondary offset. Row two in feet and gons: 1000 × 3.28084 = 3280.84; 12.5° = 0.21817 rad,
    // and 0.21817 × 63.662 = 13.89 gons. The German locale shows the same numbers with a decimal
    // comma.
    const Case cases[] = {
        {{1.0, kDegrees, QLocale::c()}, {"1000.00", "2000.00", "150.00", "12.50", "85.94", "-114.59"}},
        {{kFeet, kGons, QLocale::c()}, {"3280.84", "6561.68", "492.13", "13.89", "95.49", "-127.32"}},
        {{kFeet, kDegrees, QLocale(QLocale::German)}, {"3280,84", "6561,68", "492,13", "12,50", "85,94", "-114,59"}},
    };
    for (const Case &c : cases) {
        Edits edits;
        vFillLocationEdits(SampleHole(), c.units, edits.Table());
        for (int e = 0; e < LOCATION_EDIT_COUNT; ++e)
            EXPECT_EQ(edits.Text(e), QString::fromUtf8(c.texts[static_cast<size_t>(e)])) << e;
    }
}

TEST(LocationPage, TypedValuesAreValidatedInOrderAndStoredInStoredUnits)
{
    const TLocationUnits feet{kFeet, kDegrees, QLocale::c()};
    const QString invalid = QStringLiteral("Invalid floating point number: ");
    struct Case {
        const char *name;
        std::array<const char *, LOCATION_EDIT_COUNT> texts;
        // Parsing fails on a word, on an empty box, on "9 0" and on 1e400, which overflows a
        // double.
        int bad; // the edit refused first, -1 when all are numbers
    };
    const Case cases[] = {
        {"blanks around numbers", {" 3300 ", "6561.68\t", "500", " 14.5", "90", "-90 "}, -1},
        {"a word", {" 3300 ", "abc", " 500 ", "14.5", "90", "-90"}, 1},
        {"empty", {"3300", "6561.68", "500", "", "90", "-90"}, 3},
        {"beyond double", {"3300", "6561.68", "500", "14.5", "90", "1e400"}, 5},
        {"two numbers", {"3300", "6561.68", "500", "14.5", "9 0", "-90"}, 4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        platform::ScriptedMessageService messages;
        GYRO_HOLE_INFO_TYPE hole = SampleHole();
        Edits edits;
        edits.Set(c.texts);
        // The last argument false asks for both error boxes; the quiet case at the end passes
        // true.
        const bool stored = bStoreLocationEdits(edits.Table(), feet, hole, false);
        EXPECT_EQ(stored, c.bad < 0);
        // Every edit up to the refused one is trimmed; the check stops there.
        for (int e = 0; e < LOCATION_EDIT_COUNT; ++e) {
            const QString typed = QString::fromUtf8(c.texts[static_cast<size_t>(e)]);
            // In the "a word" case, edit 0 " 3300 " becomes "3300", edit 1 is the refused one, and
            // edit 2 " 500 " keeps its blanks because checking has already stopped.
            EXPECT_EQ(edits.Text(e), c.bad < 0 || e <= c.bad ? typed.trimmed() : typed) << e;
        }
        if (c.bad >= 0) {
            // Two boxes appear: the refused edit's own box first, then the closing box.
            ASSERT_EQ(messages.Count(), 2u);
            EXPECT_EQ(messages.Shown()[0].caption, QStringLiteral("ERROR"));
            EXPECT_EQ(messages.Shown()[0].text, invalid + QString::fromUtf8(c.texts[static_cast<size_t>(c.bad)]).trimmed());
            EXPECT_EQ(messages.Shown()[1].text, InvalidLocationNumbersText());
            // A refusal stores nothing at all, including edits that came before the bad one and
            // did parse.
            const GYRO_HOLE_INFO_TYPE unchanged = SampleHole();
            EXPECT_EQ(hole.CollarEasting, unchanged.CollarEasting);
            EXPECT_EQ(hole.CollarNorthing, unchanged.CollarNorthing);
            EXPECT_EQ(hole.CollarElevation, unchanged.CollarElevation);
            EXPECT_EQ(hole.MagneticDeclination, unchanged.MagneticDeclination);
            EXPECT_EQ(hole.PrimaryToolfaceOffset, unchanged.PrimaryToolfaceOffset);
            EXPECT_EQ(hole.SecondaryToolfaceOffset, unchanged.SecondaryToolfaceOffset);
        } else {
            EXPECT_EQ(messages.Count(), 0u);
            EXPECT_DOUBLE_EQ(hole.CollarEasting, 3300 / kFeet);
            // "6561.68" is the shown text of 2000 m; converting it would give 2000.000064, yet
            // 2000 is kept.
            EXPECT_DOUBLE_EQ(hole.CollarNorthing, 2000); // as shown: kept unrounded
            EXPECT_DOUBLE_EQ(hole.CollarElevation, 500 / kFeet);
            EXPECT_DOUBLE_EQ(hole.MagneticDeclination, 14.5 / kDegrees);
            EXPECT_DOUBLE_EQ(hole.PrimaryToolfaceOffset, 90 / kDegrees);
            EXPECT_DOUBLE_EQ(hole.SecondaryToolfaceOffset, -90 / kDegrees);
        }
    }
    // Quiet: the closing box is logged only; the edit's own box still shows.
    platform::ScriptedMessageService messages;
    GYRO_HOLE_INFO_TYPE hole = SampleHole();
    Edits edits;
    edits.Set({"x", "0", "0", "0", "0", "0"});
    // With quiet set, only the refused edit's box reaches the message service.
    EXPECT_FALSE(bStoreLocationEdits(edits.Table(), feet, hole, true));
    ASSERT_EQ(messages.Count(), 1u);
    EXPECT_EQ(messages.Last().text, invalid + QStringLiteral("x"));
}

TEST(LocationPage, ShownValuesStoredBackKeepTheirPrecision)
{
    const TLocationUnits degrees{1.0, kDegrees, QLocale::c()};
    GYRO_HOLE_INFO_TYPE hole = SampleHole();
    // This value shows as "150.00"; storing that text back must not round it.
    hole.CollarElevation = 150.004;
    Edits edits;
    vFillLocationEdits(hole, degrees, edits.Table());
    EXPECT_EQ(edits.Text(EDIT_TOOLFACE_OFFSET_PRI), QStringLiteral("85.94"));
    ASSERT_TRUE(bStoreLocationEdits(edits.Table(), degrees, hole, false));
    // The unchanged text "85.94" keeps the exact 1.5 rad, not 85.94 / 57.2958.
    EXPECT_EQ(hole.PrimaryToolfaceOffset, 1.5);
    EXPECT_EQ(hole.CollarElevation, 150.004);
    // Typing the shown text again with blanks is the same text once trimmed.
    edits.Fields[EDIT_TOOLFACE_OFFSET_SEC].setText(QStringLiteral(" -114.59 "));
    ASSERT_TRUE(bStoreLocationEdits(edits.Table(), degrees, hole, false));
    EXPECT_EQ(hole.SecondaryToolfaceOffset, -2);
    // Another value is stored as typed.
    edits.Fields[EDIT_TOOLFACE_OFFSET_PRI].setText(QStringLiteral("85.95"));
    ASSERT_TRUE(bStoreLocationEdits(edits.Table(), degrees, hole, false));
    EXPECT_DOUBLE_EQ(hole.PrimaryToolfaceOffset, 85.95 / kDegrees);
}

#ifdef TOOLSIM_PATH

using testing_support::AngleDifference;
using testing_support::kDeg;
using testing_support::TruthStation;

// Accepts the dialog's preselection (the reference reading the list
// preselects) or, when asked, the listed magnetic reading; remembers the
// choice processing applied.
class RecordingView : public THeadlessHoleView {
public:
    // Magnetic chooses between keeping the dialog's preselection and picking the listed magnetic
    // reading.
    explicit RecordingView(bool magnetic) : Magnetic(magnetic) {}
    int RunAzimuthReference(TProcessContext &context, int hole, bool ask, TAzimuthChoice &choice,
                            TPickMode &pick) override
    {
        vPropagateReference(context, hole);
        pick = TPickMode::None;
        // When processing does not ask, it applies the choice directly, and that choice is the one
        // recorded.
        if (!ask) {
            Applied = choice;
            return 0;
        }
        iFillAzimuthList(context, hole, choice);
        if (Magnetic)
            for (size_t i = 0; i < choice.Items.size(); ++i) {
                TAzimuthListItem &item = choice.Items[i];
                const bool wanted = item.Text.endsWith(QStringLiteral("Magnetic shot"));
                if (item.State != TCheckState::Grayed)
                    item.State = wanted ? TCheckState::Checked : TCheckState::Unchecked;
                if (wanted)
                    choice.SelectedItem = static_cast<int>(i);
            }
        vAcceptAzimuthChoice(context, choice);
        return 0;
    }
    const bool Magnetic;
    std::optional<TAzimuthChoice> Applied;
};

// A station's results by its reading time (the sorts move the records).
struct Result {
    // The reading time is the map key, so this holds only the values the tests compare.
    uint32_t Type = 0;
    double Depth = 0, Inclination = 0, MagAzimuth = 0, GyroAzimuth = 0;
    double GyroEast = 0, GyroNorth = 0, GyroElevation = 0, MagEast = 0, MagNorth = 0, MagElevation = 0;
};

// The "pauses-references" survey processed headless, with the processing
// context kept for the page's Apply.
class ProcessedSurvey : public ::testing::Test, protected testing_support::SurveyContainers {
protected:
    void Process(bool magneticReference)
    {
        // Each Process call starts with a fresh view, so Applied begins empty.
        View.emplace(magneticReference);
        DepthFile = testing_support::GenerateSurvey(QStringLiteral("pauses-references"), Env.Dir.file(QStringLiteral("gen")));
        ASSERT_FALSE(DepthFile.isEmpty());
        Truth = testing_support::ReadTruthByTime(DepthFile);
        testing_support::ProcessingHooks hooks(*View, Switches);
        TSurveyReader reader(Holes, Stations, Intervals, Shots, Calib, hooks);
        ASSERT_EQ(reader.iOpenSurvey(DepthFile), 0);
        // Opening must report exactly one result, and it must be 0.
        ASSERT_EQ(hooks.Results, std::vector<int>{0});
        // Applied is set only in the branch that does not ask, so this proves processing applied a
        // reference.
        ASSERT_TRUE(View->Applied.has_value());
        // The later reprocessing and grid read the calibration, instrument type and format version
        // from here.
        Context.ActiveCalibration = Calib.ActiveRecord;
        Display.InstrumentType = reader.InstrumentType;
        Display.DataFormatVersion = reader.DataFormatVersion;
        // Before is taken after the grid has recomputed, so it has the same depth order and
        // coordinates as each later Recompute.
        Recompute();
        Before = Results();
    }
    // What the result window does after the reprocessing: depth order,
    // coordinates from the collar, grid.
    void Recompute()
    {
        TResultGrid grid(0, Columns, DEFAULT_COLUMN_DISPLAY);
        // Quiet mode keeps the recomputation from showing boxes.
        Display.QuietMode = true;
        ASSERT_EQ(grid.vRecomputeAndRedisplay({Holes, Stations, Columns, Switches, Display}, true), 0);
    }
    void Apply(const std::array<const char *, LOCATION_EDIT_COUNT> &texts)
    {
        Edits edits;
        // Filling from the hole first means a null entry keeps the shown text, and shown text
        // stores back without changing the value.
        vFillLocationEdits(Holes.At(0), Units, edits.Table());
        for (size_t e = 0; e < texts.size(); ++e)
            if (texts[e])
                edits.Fields[e].setText(QString::fromLatin1(texts[e]));
        ASSERT_TRUE(bStoreLocationEdits(edits.Table(), Units, Holes.At(0), false));
        // Reprocessing reuses the reference choice from the first processing.
        vReprocessLocation(Context, 0, &*View->Applied);
        Recompute();
    }
    std::map<uint32_t, Result> Results() const
    {
        std::map<uint32_t, Result> results;
        const GYRO_HOLE_INFO_TYPE &h = Holes.At(0);
        for (int i = h.FirstStationIndex; i <= h.LastStationIndex; ++i) {
            const ResultType &s = Stations.At(i);
            // Only reference-candidate stations that were not inserted are compared; that same set
            // is used on both sides of every test.
            if (!IsReferenceCandidate(s.StationType) || (s.StationType & STATION_INSERTED))
                continue;
            results[s.Time] = {s.StationType, s.Depth, s.Inclination, s.MagAzimuth, s.GyroAzimuth, s.GyroEast, s.GyroNorth,
                               s.GyroElevation, s.MagEast, s.MagNorth, s.MagElevation};
        }
        return results;
    }

    testing_support::ProcessingEnvironment Env;
    TResultColumns Columns;
    TResultDisplay Display;
    TLocationUnits Units;
    TProcessContext Context{Holes, Stations, Intervals, Shots, Shot, Switches, ProcessParameters};
    std::optional<RecordingView> View;
    QString DepthFile;
    std::map<uint32_t, TruthStation> Truth;
    std::map<uint32_t, Result> Before;
};

// How far a reprocessed gyro azimuth may move: the azimuth of a station
// standing (nearly) upright turns a rounding difference of its attitude into
// an angle, 1e-12 divided by the sine of its inclination (at most 1e-9 for
// the stations of 0.06 degrees and more).
double UprightTolerance(double inclination)
{
    // For example, 0.06° is 1.047e-3 rad, so 1e-12 / 1.047e-3 = 9.5e-10, and the result is held at
    // 1e-9. At 0.001° the tolerance is 5.7e-8. At inclination 0 it is 1.
    return std::max(1e-9, 1e-12 / std::max(std::sin(inclination), 1e-12));
}

// (east, north) turned clockwise by `angle` about (cx, cy).
std::pair<double, double> Turned(double east, double north, double cx, double cy, double angle)
{
    const double e = east - cx, n = north - cy;
    // A point due north of the centre, (0, 1), turned by pi/2 comes out at (1, 0), due east.
    return {cx + e * std::cos(angle) + n * std::sin(angle), cy - e * std::sin(angle) + n * std::cos(angle)};
}

TEST_F(ProcessedSurvey, UnchangedValuesStillReprocessTheHole)
{
    Process(false);
    ASSERT_GT(Before.size(), 3u);
    // A magnetic azimuth and coordinates as a grid edit leaves them.
    const GYRO_HOLE_INFO_TYPE &h = Holes.At(0);
    // This imitates a grid edit of the last station; reprocessing has to replace it with values
    // recomputed from the readings.
    ResultType &edited = Stations.At(h.LastStationIndex);
    edited.MagAzimuth += 0.5;
    edited.MagEast = edited.GyroNorth = 1e6;
    vSortStationsByDepth(Holes, Stations, 0);
    // With every entry null, all six edits keep their shown text, so no hole value changes.
    Apply({});
    const std::map<uint32_t, Result> after = Results();
    ASSERT_EQ(after.size(), Before.size());
    for (const auto &[time, b] : Before) {
        const Result &a = after.at(time);
        EXPECT_NEAR(a.MagAzimuth, b.MagAzimuth, 1e-12) << b.Depth;
        EXPECT_NEAR(a.GyroAzimuth, b.GyroAzimuth, UprightTolerance(b.Inclination)) << b.Depth;
        EXPECT_NEAR(a.MagEast, b.MagEast, 1e-9) << b.Depth;
        EXPECT_NEAR(a.GyroNorth, b.GyroNorth, 1e-9) << b.Depth;
    }
}

TEST_F(ProcessedSurvey, NewCollarMovesEveryCoordinateAlike)
{
    Process(false);
    const GYRO_HOLE_INFO_TYPE old = Holes.At(0);
    Apply({"260.5", "380", "95.25", nullptr, nullptr, nullptr});
    const GYRO_HOLE_INFO_TYPE &h = Holes.At(0);
    EXPECT_EQ(h.CollarEasting, 260.5);
    EXPECT_EQ(h.CollarNorthing, 380);
    EXPECT_EQ(h.CollarElevation, 95.25);
    // A collar shift moves the gyro path and the magnetic path by the same amounts.
    const double dE = 260.5 - old.CollarEasting, dN = 380 - old.CollarNorthing, dV = 95.25 - old.CollarElevation;
    for (const auto &[time, a] : Results()) {
        const Result &b = Before.at(time);
        EXPECT_NEAR(a.GyroEast, b.GyroEast + dE, 1e-9);
        EXPECT_NEAR(a.GyroNorth, b.GyroNorth + dN, 1e-9);
        EXPECT_NEAR(a.GyroElevation, b.GyroElevation + dV, 1e-9);
        EXPECT_NEAR(a.MagEast, b.MagEast + dE, 1e-9);
        EXPECT_NEAR(a.MagNorth, b.MagNorth + dN, 1e-9);
        EXPECT_NEAR(a.MagElevation, b.MagElevation + dV, 1e-9);
        EXPECT_NEAR(a.GyroAzimuth, b.GyroAzimuth, UprightTolerance(b.Inclination)) << b.Depth;
    }
}

// The survey's sighted reference follows the primary toolface offset, not
// the declination; a magnetic reference follows the declination.
TEST_F(ProcessedSurvey, DeclinationTurnsTheMagneticPathAndTheSightedReferenceFollowsTheOffset)
{
    Process(false);
    const GYRO_HOLE_INFO_TYPE old = Holes.At(0);
    // The hole's ReferenceStationIndex counts in reading order, so the stations are put back in
    // that order before it is used.
    vSortStationsByNumber(Holes, Stations, 0); // the reference index is a reading-order one
    // Only the low twelve bits of the station type are compared.
    EXPECT_EQ(Stations.At(old.ReferenceStationIndex).StationType & 0xFFF, 0x50Bu);
    // Declination -4 -> -1 degrees: every magnetic azimuth grows by 3 degrees
    // (as far as the file held -4) and the magnetic path turns about the
    // collar; the gyro path stays.
    Apply({nullptr, nullptr, nullptr, "-1", nullptr, nullptr});
    EXPECT_NEAR(Holes.At(0).MagneticDeclination, -1 * kDeg, 1e-15);
    // The file's declination is about -4°, so going to -1° turns by about 3°; hence the 1e-5 rad
    // tolerance.
    const double turn = -1 * kDeg - old.MagneticDeclination;
    EXPECT_NEAR(turn, 3 * kDeg, 1e-5);
    int compared = 0;
    for (const auto &[time, a] : Results()) {
        const Result &b = Before.at(time);
        EXPECT_NEAR(AngleDifference(a.MagAzimuth, b.MagAzimuth + turn), 0, 1e-9) << b.Depth;
        EXPECT_NEAR(a.GyroAzimuth, b.GyroAzimuth, UprightTolerance(b.Inclination)) << b.Depth;
        const auto t = Truth.find(time);
        if (t == Truth.end())
            continue;
        // The generator's truth, turned about the unchanged collar, is where the turned magnetic
        // path should be.
        const auto [east, north] = Turned(t->second.east, t->second.north, old.CollarEasting, old.CollarNorthing, turn);
        EXPECT_NEAR(a.MagEast, east, 0.002) << b.Depth;
        EXPECT_NEAR(a.MagNorth, north, 0.002) << b.Depth;
        EXPECT_NEAR(a.MagElevation, t->second.elevation, 0.002) << b.Depth;
        ++compared;
    }
    // More than three stations must have had truth to compare against.
    EXPECT_GT(compared, 3);
    // The primary offset (from the survey's sight) 2 degrees larger: every
    // gyro azimuth grows by 2 degrees.
    const std::map<uint32_t, Result> middle = Results();
    char offset[32];
    // Nine decimals in degrees keep the text's rounding near 5e-10°, well inside the 1e-6 rad
    // tolerance.
    std::snprintf(offset, sizeof offset, "%.9f", old.PrimaryToolfaceOffset * kDegrees + 2);
    Apply({nullptr, nullptr, nullptr, nullptr, offset, nullptr});
    for (const auto &[time, a] : Results()) {
        const Result &b = middle.at(time);
        EXPECT_NEAR(AngleDifference(a.GyroAzimuth, b.GyroAzimuth + 2 * kDeg), 0, 1e-6) << b.Depth;
        EXPECT_NEAR(a.MagAzimuth, b.MagAzimuth, 1e-12) << b.Depth;
        const auto [east, north] = Turned(b.GyroEast, b.GyroNorth, old.CollarEasting, old.CollarNorthing, 2 * kDeg);
        EXPECT_NEAR(a.GyroEast, east, 1e-4) << b.Depth;
        EXPECT_NEAR(a.GyroNorth, north, 1e-4) << b.Depth;
    }
    EXPECT_TRUE(Env.Exits.empty());
}

TEST_F(ProcessedSurvey, MagneticReferenceFollowsTheDeclination)
{
    Process(true);
    const GYRO_HOLE_INFO_TYPE old = Holes.At(0);
    vSortStationsByNumber(Holes, Stations, 0); // the reference index is a reading-order one
    EXPECT_EQ(Stations.At(old.ReferenceStationIndex).StationType & 0xFFF, 0x109u);
    Apply({nullptr, nullptr, nullptr, "1", nullptr, nullptr});
    // About 5° from the file's declination, near -4°. With a magnetic reference the gyro path
    // turns by the same angle.
    const double turn = 1 * kDeg - old.MagneticDeclination; // about 5 degrees
    for (const auto &[time, a] : Results()) {
        const Result &b = Before.at(time);
        EXPECT_NEAR(AngleDifference(a.MagAzimuth, b.MagAzimuth + turn), 0, 1e-9) << b.Depth;
        EXPECT_NEAR(AngleDifference(a.GyroAzimuth, b.GyroAzimuth + turn), 0, 1e-6) << b.Depth;
        const auto [east, north] = Turned(b.GyroEast, b.GyroNorth, old.CollarEasting, old.CollarNorthing, turn);
        EXPECT_NEAR(a.GyroEast, east, 1e-4) << b.Depth;
        EXPECT_NEAR(a.GyroNorth, north, 1e-4) << b.Depth;
        // A turn about a vertical axis leaves elevations unchanged.
        EXPECT_NEAR(a.GyroElevation, b.GyroElevation, 1e-9) << b.Depth;
    }
    EXPECT_TRUE(Env.Exits.empty());
}

// While processing still waits for the reference pick only the station math
// runs: the records keep their order for the reference about to be applied.
TEST_F(ProcessedSurvey, WithoutAReferenceOnlyTheStationsAreRecomputed)
{
    Process(false);
    const GYRO_HOLE_INFO_TYPE &h = Holes.At(0);
    vSortStationsByNumber(Holes, Stations, 0);
    std::vector<uint32_t> order;
    for (int i = h.FirstStationIndex; i <= h.LastStationIndex; ++i)
        order.push_back(Stations.At(i).Time);
    // Reversing the hole's records makes any re-sort by reprocessing visible as a changed time
    // order.
    std::reverse(Stations.Records().begin() + h.FirstStationIndex, Stations.Records().begin() + h.LastStationIndex + 1);
    std::reverse(order.begin(), order.end());
    // This is taken after the reversal, so it belongs to the hole's first reading.
    const double gyro = Stations.At(h.LastStationIndex).GyroAzimuth;
    Holes.At(0).MagneticDeclination += 3 * kDeg;
    // Passing no applied choice means reprocessing has no reference to apply.
    vReprocessLocation(Context, 0, nullptr);
    for (int i = h.FirstStationIndex; i <= h.LastStationIndex; ++i) {
        const ResultType &s = Stations.At(i);
        EXPECT_EQ(s.Time, order[static_cast<size_t>(i - h.FirstStationIndex)]);
        if (Before.count(s.Time)) {
            EXPECT_NEAR(AngleDifference(s.MagAzimuth, Before.at(s.Time).MagAzimuth + 3 * kDeg), 0, 1e-9);
        }
    }
    // Without a reference, the gyro azimuth must stay bit for bit as it was.
    EXPECT_EQ(Stations.At(h.LastStationIndex).GyroAzimuth, gyro);
}

#endif

} // namespace
