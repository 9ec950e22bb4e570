// End to end: every generator preset is opened and processed, each hole's
// coordinates integrated from its collar and compared with the generator's
// truth coordinates, and the result files of every hole saved.
#include "brantholm/core/read/Calibclass.h"
#include "brantholm/core/data/Holeclass.h"
#include "brantholm/core/hole/Holeprocessreader.h"
#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/data/Processcontext.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/results/Resultfiles.h"
#include "brantholm/core/results/Resultgrid.h"
#include "brantholm/core/data/Shotintervalclass.h"
#include "brantholm/core/data/Staticstationclass.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/data/Stationintervalclass.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/NQ5Proc.h"
#include "Golden.h"
#include "support/ProcessingHarness.h"
#include "support/TempDir.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>

#ifdef TOOLSIM_PATH

namespace {

using testing_support::GenerateSurvey;
using testing_support::ReadTruthByTime;
using testing_support::TruthStation;

// One generator preset with its tolerances in metres; each tolerance bounds the largest
// single-axis difference from the truth over all compared stations.
struct PresetCase {
    const char *preset;
    double band;         // metres, gyro coordinates against the designed ones
    double magneticBand; // metres, magnetic coordinates
    // Golden result files of the first hole (tests/fixtures/results/<name>.txt
    // and .csv); VORTREL_UPDATE_GOLDEN=1 rewrites them after an intended change.
    const char *golden = nullptr;
};

class GeneratedSurvey : public ::testing::TestWithParam<PresetCase> {};

TEST_P(GeneratedSurvey, CoordinatesMatchTheDesignAndResultsSave)
{
    const PresetCase &c = GetParam();
    testing_support::ProcessingEnvironment env;

    // The survey is generated into the gen folder; an empty path means generation failed.
    const QString depthFile = GenerateSurvey(QString::fromLatin1(c.preset), env.Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    // Truth stations are keyed by time and later matched to each processed station's Time.
    const std::map<uint32_t, TruthStation> truth = ReadTruthByTime(depthFile);
    ASSERT_FALSE(truth.empty());

    THoles holes;
    TStaticStation stations;
    TStationInterval intervals;
    TShotInterval shots;
    TCalib calib;
    TProcessSwitches switches;
    testing_support::DeepestStationReference view(truth, IsReferenceCandidate);
    testing_support::ProcessingHooks hooks(view, switches);
    TSurveyReader reader(holes, stations, intervals, shots, calib, hooks);
    // The survey must open with 0, no exit may be requested while processing, and the hooks must
    // hold one result per hole.
    EXPECT_EQ(reader.iOpenSurvey(depthFile), 0);
    EXPECT_TRUE(env.Exits.empty());
    ASSERT_EQ(static_cast<int>(hooks.Results.size()), holes.Count());

    TResultColumns columns;
    TResultDisplay display;
    display.InstrumentType = reader.InstrumentType;
    display.DataFormatVersion = reader.DataFormatVersion;
    display.QuietMode = true;
    std::vector<std::unique_ptr<TResultGrid>> grids;
    double worst = 0, worstMagnetic = 0;
    int compared = 0;
    for (int h = 0; h < holes.Count(); ++h) {
        // Each grid is owned by grids until after saving, because SaveAllResultFiles is given raw
        // pointers to them.
        auto grid = std::make_unique<TResultGrid>(h, columns, DEFAULT_COLUMN_DISPLAY);
        // Result file names are set only after the recompute succeeds, from the data folder and
        // the hole's name.
        ASSERT_EQ(grid->vRecomputeAndRedisplay({holes, stations, columns, switches, display}, true), 0);
        vSetResultFileNames(*grid, env.Dir.path(), holes.At(h).HoleName);
        const GYRO_HOLE_INFO_TYPE &hole = holes.At(h);
        // The station range of a hole includes both its first and its last index.
        for (int i = hole.FirstStationIndex; i <= hole.LastStationIndex; ++i) {
            const ResultType &s = stations.At(i);
            const auto t = truth.find(s.Time);
            // Stations that are not reference candidates, or have no truth station at the same
            // time, are not compared.
            if (!IsReferenceCandidate(s.StationType) || t == truth.end())
                continue;
            EXPECT_EQ(t->second.hole, hole.HoleName);
            // The error is the largest of the three axis differences, e.g. 0.02 m east, 0.01 m
            // north and 0.005 m up give 0.02 m.
            const double error = std::max({std::fabs(s.GyroEast - t->second.east), std::fabs(s.GyroNorth - t->second.north),
                                           std::fabs(s.GyroElevation - t->second.elevation)});
            worst = std::max(worst, error);
            worstMagnetic = std::max({worstMagnetic, std::fabs(s.MagEast - t->second.east),
                                      std::fabs(s.MagNorth - t->second.north),
                                      std::fabs(s.MagElevation - t->second.elevation)});
            ++compared;
            // Setting RESULTS_DUMP prints each compared station with its gyro, truth and magnetic
            // coordinates.
            if (qEnvironmentVariableIsSet("RESULTS_DUMP"))
                std::printf("  %s %.2f: gyro %.3f %.3f %.3f truth %.3f %.3f %.3f mag %.3f %.3f %.3f\n",
                            t->second.tag.constData(), s.Depth, s.GyroEast, s.GyroNorth, s.GyroElevation,
                            t->second.east, t->second.north, t->second.elevation, s.MagEast, s.MagNorth,
                            s.MagElevation);
        }
        grids.push_back(std::move(grid));
    }
    std::printf("%s: %d stations, worst coordinate error gyro %.4f m, magnetic %.4f m\n", c.preset, compared, worst,
                worstMagnetic);
    // At least one station must be compared, otherwise both band checks would pass with nothing
    // tested.
    EXPECT_GT(compared, 0);
    EXPECT_LE(worst, c.band);
    EXPECT_LE(worstMagnetic, c.magneticBand);

    std::vector<TResultGrid *> pointers;
    for (auto &g : grids)
        pointers.push_back(g.get());
    EXPECT_EQ(SaveAllResultFiles(pointers, columns, true), 0);
    // Each saved text and CSV file must equal, byte for byte, what the builders produce for the
    // same grid.
    for (const TResultGrid *g : pointers) {
        EXPECT_TRUE(g->Saved);
        EXPECT_EQ(testing_support::ReadAll(g->TxtFileName), BuildResultText(*g, columns));
        EXPECT_EQ(testing_support::ReadAll(g->CsvFileName), BuildResultCsv(*g, columns));
    }
    // Only presets with a golden name are checked, and only for the first hole's files.
    if (c.golden) {
        results_test::CheckGolden(testing_support::ReadAll(pointers[0]->TxtFileName), QString::fromLatin1(c.golden) + ".txt");
        results_test::CheckGolden(testing_support::ReadAll(pointers[0]->CsvFileName), QString::fromLatin1(c.golden) + ".csv");
    }
    EXPECT_TRUE(env.Exits.empty());
}

// Bands: the worst error of each preset as achieved now, rounded up. The gyro
// coordinates inherit the fits' azimuth errors (up to about 0.7 degrees for
// the block fits of R4 to R8, see the fits' own tests); the magnetic ones
// follow the designed field closely except with sensor noise.
INSTANTIATE_TEST_SUITE_P(Presets, GeneratedSurvey,
                         ::testing::Values(PresetCase{"r4", 0.03, 0.001}, PresetCase{"r6", 0.03, 0.001}, PresetCase{"r7", 0.25, 0.001},
                                           PresetCase{"r8", 0.12, 0.001}, PresetCase{"r9", 0.03, 0.001, "GeneratedR9"},
                                           PresetCase{"r4-format30", 0.03, 0.001}, PresetCase{"r4-format30-switch", 0.08, 0.001},
                                           PresetCase{"noisy", 0.09, 0.1}, PresetCase{"r-convention", 0.13, 0.001},
                                           PresetCase{"multi-hole", 0.04, 0.001}, PresetCase{"pauses-references", 0.02, 0.001},
                                           PresetCase{"vertical", 0.01, 0.001}, PresetCase{"horizontal-east", 0.001, 0.001},
                                           PresetCase{"constant-turn", 0.26, 0.001}),
                         [](const ::testing::TestParamInfo<PresetCase> &p) {
                             // Test parameter names may hold only letters, digits and underscores,
                             // so each hyphen in the preset becomes an underscore.
                             QByteArray name(p.param.preset);
                             name.replace('-', '_');
                             return std::string(name.constData());
                         });

} // namespace

#endif
