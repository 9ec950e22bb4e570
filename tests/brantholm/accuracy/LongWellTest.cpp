// Generated S-shaped wells processed as batch mode does, per tool generation
// and processing method, noise-free with an ideal calibration and with the
// typical calibration and realistic noise: the gyro azimuth, inclination and
// toolface of every depth shot and the position at the bottom against the
// designed well. Bands are the measured errors with a small margin, so that a
// loss of accuracy fails. Every case prints one row of the accuracy table
// ("accuracy-row" and tab-separated fields, read by scripts/accuracy).
#include "support/AccuracyWell.h"
#include "support/ProcessingHarness.h"

#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>

#ifdef TOOLSIM_PATH

namespace {

using testing_support::kDeg;
using testing_support::WellErrors;
using testing_support::WellNoise;
using testing_support::WellOptions;

struct WellCase {
    const char *name;
    const char *survey; // [survey] keys: generation and rate
    int method;         // 0 block, 1 stepwise, 2 hybrid
    bool realistic;
    double azimuthBand;    // deg
    double positionBand;   // fraction of the measured depth
    double inclinationBand; // deg
    double toolfaceBand;   // deg
};

const char *MethodName(int method)
{
    return method == 0 ? "block" : method == 1 ? "stepwise" : "hybrid";
}

void RunWell(const WellCase &c, double length)
{
    testing_support::ProcessingEnvironment env;
    WellOptions options;
    options.surveyKeys = c.survey;
    options.length = length;
    options.noise = c.realistic ? WellNoise::Realistic : WellNoise::None;
    const QString depthFile =
        testing_support::GenerateDesign(SShapedWellDesign(options), env.Dir.file(QStringLiteral("gen")));
    ASSERT_FALSE(depthFile.isEmpty());
    const WellErrors e = testing_support::MeasureWell(depthFile, c.method);
    ASSERT_TRUE(e.processed);
    const double rtf = e.seconds > 0 ? e.surveySeconds / e.seconds : 0;
    std::printf("accuracy-row\t%s\t%s\t%s\t%.0f\t%d\t%.4f\t%.4f\t%.4f\t%.4f\t%.3f\t%.4f\t%.3f\t%.2f\t%.0f\n", c.name,
                MethodName(c.method), c.realistic ? "realistic" : "noise-free", length, e.stations,
                e.worstAzimuth / kDeg, e.rmsAzimuth / kDeg, e.worstInclination / kDeg, e.worstToolface / kDeg,
                e.bottomPosition, 100 * e.bottomPosition / e.bottomDepth, e.bottomMagnetic, e.seconds, rtf);
    std::fflush(stdout);
    EXPECT_GT(e.stations, 0);
    EXPECT_LE(e.worstAzimuth, c.azimuthBand * kDeg);
    EXPECT_LE(e.bottomPosition, c.positionBand * e.bottomDepth);
    EXPECT_LE(e.worstInclination, c.inclinationBand * kDeg);
    EXPECT_LE(e.worstToolface, c.toolfaceBand * kDeg);
}

std::string CaseName(const ::testing::TestParamInfo<WellCase> &p)
{
    std::string name = std::string(p.param.name) + "_" + MethodName(p.param.method) +
                       (p.param.realistic ? "_realistic" : "_noise_free");
    for (char &ch : name)
        if (ch == '-')
            ch = '_';
    return name;
}

// 1.5 km of the well (50 intervals) with every generation; the ctest run.
// Every fit, the stepwise one included, takes off the change of the earth's
// rate that the tool's roll causes and that the offsets, drifting linearly
// between the still stations, miss. Without the earth's rotation every fit
// keeps the gyro azimuth within a few thousandths of a degree.
class ShortWell : public ::testing::TestWithParam<WellCase> {};

TEST_P(ShortWell, FollowsTheDesign)
{
    RunWell(GetParam(), 1500);
}

INSTANTIATE_TEST_SUITE_P(
    Generations, ShortWell,
    ::testing::Values(WellCase{"r4", "generation = R4\n", 0, false, 0.002, 0.00001, 0.0005, 0.002},
                      WellCase{"r4", "generation = R4\n", 1, false, 0.001, 0.00001, 0.0005, 0.001},
                      WellCase{"r4", "generation = R4\n", 2, false, 0.001, 0.00001, 0.0005, 0.001},
                      WellCase{"r7", "generation = R7\n", 0, false, 0.03, 0.0001, 0.01, 0.035},
                      WellCase{"r8", "generation = R8\n", 0, false, 0.03, 0.0001, 0.01, 0.035},
                      WellCase{"r9", "generation = R9\nrate = 100\n", 0, false, 0.001, 0.00001, 0.0005, 0.001},
                      WellCase{"r9", "generation = R9\nrate = 100\n", 0, true, 0.1, 0.00016, 0.02, 0.08},
                      WellCase{"r4-no-earth", "generation = R4\nearthrate = no\n", 0, false, 0.001, 0.00001,
                               0.0005, 0.001},
                      WellCase{"r4-no-earth", "generation = R4\nearthrate = no\n", 1, false, 0.001, 0.00001,
                               0.0005, 0.001},
                      WellCase{"r7-no-earth", "generation = R7\nearthrate = no\n", 0, false, 0.006, 0.00001, 0.001,
                               0.005},
                      WellCase{"r9-no-earth", "generation = R9\nrate = 100\nearthrate = no\n", 0, false, 0.001,
                               0.00001, 0.0005, 0.001}),
    CaseName);

// The full matrix: 6 km, every generation and method, noise-free and
// realistic (scripts/accuracy). For R7 to R9 the stepwise and hybrid choices
// run the block fit. The realistic case is the typical calibration with the
// noise of support/AccuracyWell.cpp: accelerometers 0.1 mg and magnetometers
// 20 nT per station reading (the tool's average over a still 5-s block),
// gyros 0.04 deg/sqrt(h) of angle random walk with offsets drifting 1 deg/h
// per hour (bands measured on the noise of toolsim/survey/GyroNoise.h; the
// 1.5-km R9 well's bottom error of 0.22 m is 2.3 times the 0.093 m that its
// gyro noise alone leaves at 1 sigma). Its worst azimuths are those of the
// stations of 5 to 15 degrees inclination: the accelerometers' noise tilts
// the tool's attitude, and a
// tilt turns the azimuth of a hole so little inclined by the tilt times the
// cotangent of the inclination; the gyros' random walk alone leaves 0.15 to
// 0.19 degrees, and the position at the bottom is its walk (0.2 to 4.6 m
// without any accelerometer noise).
class LongWell : public ::testing::TestWithParam<WellCase> {};

TEST_P(LongWell, FollowsTheDesign)
{
    RunWell(GetParam(), 6000);
}

INSTANTIATE_TEST_SUITE_P(
    Matrix, LongWell,
    ::testing::Values(WellCase{"r4", "generation = R4\n", 0, false, 0.004, 0.00001, 0.001, 0.004},
                      WellCase{"r4", "generation = R4\n", 1, false, 0.001, 0.000005, 0.0005, 0.001},
                      WellCase{"r4", "generation = R4\n", 2, false, 0.001, 0.000005, 0.0005, 0.001},
                      WellCase{"r7", "generation = R7\n", 0, false, 0.065, 0.0001, 0.013, 0.05},
                      WellCase{"r7", "generation = R7\n", 1, false, 0.065, 0.0001, 0.013, 0.05},
                      WellCase{"r7", "generation = R7\n", 2, false, 0.065, 0.0001, 0.013, 0.05},
                      WellCase{"r8", "generation = R8\n", 0, false, 0.065, 0.0001, 0.013, 0.05},
                      WellCase{"r8", "generation = R8\n", 1, false, 0.065, 0.0001, 0.013, 0.05},
                      WellCase{"r8", "generation = R8\n", 2, false, 0.065, 0.0001, 0.013, 0.05},
                      WellCase{"r9", "generation = R9\nrate = 100\n", 0, false, 0.001, 0.00001, 0.0005, 0.001},
                      WellCase{"r9", "generation = R9\nrate = 100\n", 1, false, 0.001, 0.00001, 0.0005, 0.001},
                      WellCase{"r9", "generation = R9\nrate = 100\n", 2, false, 0.001, 0.00001, 0.0005, 0.001},
                      WellCase{"r4", "generation = R4\n", 0, true, 0.25, 0.00024, 0.035, 0.125},
                      WellCase{"r4", "generation = R4\n", 1, true, 0.26, 0.00024, 0.045, 0.26},
                      WellCase{"r4", "generation = R4\n", 2, true, 0.26, 0.00024, 0.045, 0.26},
                      WellCase{"r7", "generation = R7\n", 0, true, 0.25, 0.00063, 0.023, 0.14},
                      WellCase{"r8", "generation = R8\n", 0, true, 0.25, 0.00063, 0.023, 0.14},
                      WellCase{"r9", "generation = R9\nrate = 100\n", 0, true, 0.1, 0.00017, 0.025, 0.11}),
    CaseName);

// Gyro noise alone (support/AccuracyWell.cpp) on an 8-km build-hold-horizontal
// well, several seeds per generation and rate, processed with the block fit:
// the RMS over the seeds of the bottom position and azimuth errors against the
// generator's floor, the least error that noise leaves to any processing
// (toolsim/survey/ErrorFloor.h). Every seed prints a row ("noise-row" and
// tab-separated fields, gathered by scripts/accuracy). The band is the
// measured ratio to the floor with a margin. A seed gives the same sensor
// noise at every rate and in every generation (toolsim/survey/GyroNoise.h),
// so the cases compare the processing of the same noise: R9 leaves the same
// error at 10 and 100 Hz to within 2 % per seed. The floor knows each
// station's offsets from all its 15 s of still time; the block fit takes them
// from the station's 5-s block alone, which leaves about twice the floor (an
// estimator with the floor's weights and 5-s offsets leaves 1.99 times it;
// the fit follows that estimator seed by seed), and these 24 seeds leave
// R7 to R9 0.80 to 0.86 of that estimator's expected error. R4 has three
// sensors where R7 to R9 have six or seven (its floor is 1.41 to 1.46 times
// theirs), and its non-linear offsets (on by default) let the drift curves
// take up noise: 1.15 times the linear model's error.
struct NoiseCase {
    const char *name;
    const char *survey;
    double floorBand; // largest RMS bottom position error over the seeds, in floors
};

constexpr int kNoiseSeeds = 24;

class NoisyWell : public ::testing::TestWithParam<NoiseCase> {};

TEST_P(NoisyWell, StaysNearTheFloor)
{
    const NoiseCase &c = GetParam();
    double sumSquares = 0, floor = 0;
    for (int seed = 1; seed <= kNoiseSeeds; ++seed) {
        testing_support::ProcessingEnvironment env;
        WellOptions options;
        options.surveyKeys = c.survey;
        options.length = 8000;
        options.noise = WellNoise::GyroOnly;
        options.seed = seed;
        const QString depthFile = testing_support::GenerateDesign(BuildHoldHorizontalDesign(options),
                                                                  env.Dir.file(QStringLiteral("gen")));
        ASSERT_FALSE(depthFile.isEmpty());
        const WellErrors e = testing_support::MeasureWell(depthFile, 0);
        ASSERT_TRUE(e.processed);
        ASSERT_GT(e.floorBottomPosition, 0);
        const double rtf = e.seconds > 0 ? e.surveySeconds / e.seconds : 0;
        std::printf("noise-row\t%s\t%d\t%.3f\t%.3f\t%.4f\t%.4f\t%.4f\t%.2f\t%.0f\n", c.name, seed,
                    e.bottomPosition, e.floorBottomPosition, e.rmsAzimuth / kDeg, e.floorRmsAzimuth / kDeg,
                    e.bottomAzimuth / kDeg, e.seconds, rtf);
        std::fflush(stdout);
        sumSquares += e.bottomPosition * e.bottomPosition;
        floor = e.floorBottomPosition;
    }
    EXPECT_LE(std::sqrt(sumSquares / kNoiseSeeds), c.floorBand * floor);
}

std::string NoiseCaseName(const ::testing::TestParamInfo<NoiseCase> &p)
{
    return p.param.name;
}

INSTANTIATE_TEST_SUITE_P(Generations, NoisyWell,
                         ::testing::Values(NoiseCase{"r4", "generation = R4\n", 2.5},
                                           NoiseCase{"r7", "generation = R7\n", 1.75},
                                           NoiseCase{"r8", "generation = R8\n", 1.75},
                                           NoiseCase{"r9_10hz", "generation = R9\nrate = 10\n", 1.9},
                                           NoiseCase{"r9_100hz", "generation = R9\nrate = 100\n", 1.9}),
                         NoiseCaseName);

} // namespace

#endif
