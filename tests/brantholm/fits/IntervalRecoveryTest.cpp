// The interval fits recover the designed rotation of hand-built intervals of
// every generation, with and without gyro noise.
#include "FitHelpers.h"
#include "Synthetic.h"

#include <QByteArray>
#include <QList>

#include "brantholm/core/fit/Intervalfit.h"

#include <cstdio>

using namespace synthetic;

namespace {

// One instrument generation and fit method, with the largest worst-interval errors accepted for
// the recovered angle and axis.
struct RecoveryCase {
    const char *name;
    int instrumentType;
    int samplingRate;
    double noise;      // counts per reading
    bool nonLinear;    // the quadratic offset model (R4: on by default; R7/R8/R9: off)
    int method;        // 0 block, 1 stepwise, 2 hybrid
    double angleBand;  // rad
    double axisBand;   // rad between axes
};

class IntervalRecovery : public FitTest, public ::testing::WithParamInterface<RecoveryCase> {};

// Five stations give four intervals, and the test keeps the worst angle and axis error across
// them. The R4 non-linear switch follows the case only for R4 data and is forced on otherwise.
// Station Method is 0 for the block fit and 1 for both the stepwise and hybrid choices.
TEST_P(IntervalRecovery, RecoversDesignedRotation)
{
    const RecoveryCase &c = GetParam();
    Design d;
    d.instrumentType = c.instrumentType;
    d.samplingRate = c.samplingRate;
    d.noise = c.noise;
    d.stations = 5;
    Survey s(d);
    s.Switches.CheckNonLinearR7R9 = c.nonLinear;
    s.Switches.CheckNonLinearR4 = c.instrumentType != INSTRUMENT_R4 || c.nonLinear;
    s.Switches.ExpertProcessingMethod = c.method;
    for (ResultType &st : s.Stations.Records())
        st.Method = static_cast<int16_t>(c.method == 0 ? 0 : 1);
    TIntervalProcessor processor(s.Context);
    double worstAngle = 0, worstAxis = 0;
    for (int i = 0; i + 1 < d.stations; ++i) {
        processor.vProcessInterval(i);
        const ResultType &st = s.Stations.At(i);
        ASSERT_GT(st.Quality, 0) << "interval " << i;
        // (axis, angle) and (-axis, -angle) are the same rotation.
        const double *u = s.TruthAxis[static_cast<std::size_t>(i)].data();
        // The dot product of the fitted and true unit axes sets the sign. If the axes are
        // opposite, the fitted angle is negated before comparison.
        const double dot = st.RotationAxis[0] * u[0] + st.RotationAxis[1] * u[1] + st.RotationAxis[2] * u[2];
        const double sign = dot < 0 ? -1 : 1;
        worstAngle = std::max(worstAngle, std::fabs(sign * st.RotationAngle - s.TruthAngle[static_cast<std::size_t>(i)]));
        // The min keeps rounding from pushing |dot| above 1, which would make acos return NaN. For
        // example, a dot of -0.999 gives an axis error of acos(0.999), about 0.045 rad.
        worstAxis = std::max(worstAxis, std::acos(std::min(1.0, std::fabs(dot))));
    }
    // The worst errors are printed even when the test passes, so the margin to each band can be
    // seen.
    std::printf("%s: angle error %.3g rad, axis error %.3g rad\n", c.name, worstAngle, worstAxis);
    EXPECT_LE(worstAngle, c.angleBand);
    EXPECT_LE(worstAxis, c.axisBand);
}

// R9 at 100 samples gets bands about ten times tighter than the other generations. The test name
// is taken from each case's name field.
INSTANTIATE_TEST_SUITE_P(
    Generations, IntervalRecovery,
    ::testing::Values(RecoveryCase{"R4", INSTRUMENT_R4, 0, 0, true, 0, 5e-3, 4e-2},
                      RecoveryCase{"R4linear", INSTRUMENT_R4, 0, 0, false, 0, 5e-3, 4e-2},
                      RecoveryCase{"R4noise", INSTRUMENT_R4, 0, 20, true, 0, 5e-3, 4e-2},
                      RecoveryCase{"R4stepwise", INSTRUMENT_R4, 0, 0, true, 1, 5e-3, 4e-2},
                      RecoveryCase{"R4hybrid", INSTRUMENT_R4, 0, 0, true, 2, 5e-3, 4e-2},
                      RecoveryCase{"R7", INSTRUMENT_R7, 0, 0, false, 0, 5e-3, 4e-2},
                      RecoveryCase{"R7noise", INSTRUMENT_R7, 0, 2, false, 0, 5e-3, 4e-2},
                      RecoveryCase{"R8", INSTRUMENT_R8, 0, 0, false, 0, 5e-3, 4e-2},
                      RecoveryCase{"R8nonlinear", INSTRUMENT_R8, 0, 0, true, 0, 5e-3, 4e-2},
                      RecoveryCase{"R9", INSTRUMENT_R9, 100, 0, false, 0, 5e-4, 3e-3},
                      RecoveryCase{"R9noise", INSTRUMENT_R9, 100, 50, false, 0, 3e-3, 6e-3},
                      RecoveryCase{"R9nonlinear", INSTRUMENT_R9, 100, 0, true, 0, 1e-4, 1e-3},
                      // The stepwise choice on R9 data takes the block fit.
                      RecoveryCase{"R9stepwise", INSTRUMENT_R9, 100, 0, false, 1, 5e-4, 3e-3}),
    [](const ::testing::TestParamInfo<RecoveryCase> &p) { return std::string(p.param.name); });

} // namespace

namespace {

// Method 1 is stepwise and method 2 is hybrid; station Method starts at 1 in every run. Only the
// hybrid choice on poor stepwise results is expected to switch the station to the block fit
// (Method 0). Every run must still produce a positive quality.
TEST(HybridMethod, FallsBackToTheBlockFitOnlyForTheHybridChoice)
{
    for (int method : {1, 2}) {
        for (bool poor : {false, true}) {
            Design d;
            d.instrumentType = INSTRUMENT_R4;
            d.stations = 2;
            Survey s(d);
            s.Switches.ExpertProcessingMethod = method;
            s.Stations.At(0).Method = 1;
            // "Poor": every stepwise result counts as a small rotation of poor quality.
            s.Parameters.HybridDoglegThreshold = poor ? 10.0 : -1.0;
            // Outside the poor runs, a dogleg threshold of -1 and a quality threshold of 1e300 are
            // meant to keep every result from counting as small or poor.
            s.Parameters.HybridQualityThreshold = poor ? -1.0 : 1e300;
            TIntervalProcessor processor(s.Context);
            processor.vProcessInterval(0);
            const bool fallBack = method == 2 && poor;
            EXPECT_EQ(s.Stations.At(0).Method, fallBack ? 0 : 1) << method << poor;
            EXPECT_GT(s.Stations.At(0).Quality, 0);
        }
    }
}

} // namespace

namespace {

// Each case is processed twice, once with the debug window off and once with it on. The quality,
// angle and two axis components must match exactly. Lines from both runs go into one list, so the
// prefix checks only show that some run wrote them.
TEST(FitDebugLines, DescribeTheFitWithoutChangingIt)
{
    struct Case {
        int type;
        int method;
        const char *guess;
        const char *best;
    };
    const Case cases[] = {{INSTRUMENT_R4, 0, "Best initial R4 guess Rot: ", "Best fit: "},
                          {INSTRUMENT_R4, 1, "Raw Gyro readings:", nullptr},
                          {INSTRUMENT_R7, 0, "Best initial R7 guess Rot: ", "Best fit: "},
                          {INSTRUMENT_R9, 0, "Best initial R9 guess Rot: ", "Best R9 fit: "}};
    for (const Case &c : cases) {
        double results[2][4];
        QList<QByteArray> lines;
        for (int debug = 0; debug < 2; ++debug) {
            Design d;
            d.instrumentType = c.type;
            d.stations = 2;
            Survey s(d);
            s.Switches.CheckNonLinearR4 = false;
            s.Switches.CheckDisplayDebugWindow = debug == 1;
            s.Stations.At(0).Method = static_cast<int16_t>(c.method);
            // The lambda captures lines by reference; lines is declared outside the run loop, so
            // it outlives each Survey.
            s.Context.DebugLine = [&lines](const QByteArray &line) { lines.append(line); };
            TIntervalProcessor processor(s.Context);
            processor.vProcessInterval(0);
            const ResultType &st = s.Stations.At(0);
            results[debug][0] = st.Quality;
            results[debug][1] = st.RotationAngle;
            results[debug][2] = st.RotationAxis[0];
            results[debug][3] = st.RotationAxis[2];
        }
        for (int k = 0; k < 4; ++k)
            EXPECT_EQ(results[0][k], results[1][k]) << c.type;
        auto has = [&lines](const char *prefix) {
            for (const QByteArray &line : lines)
                if (line.contains(prefix))
                    return true;
            return false;
        };
        EXPECT_TRUE(has(c.guess)) << c.type;
        EXPECT_TRUE(has("Vertex ")) << c.type;
        // The R4 stepwise case has no best-fit prefix, so only its guess and vertex lines are
        // checked.
        if (c.best) {
            EXPECT_TRUE(has(c.best)) << c.type;
            EXPECT_TRUE(has("Pass 1: ")) << c.type;
        }
    }
}

} // namespace
