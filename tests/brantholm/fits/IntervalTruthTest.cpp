// Single generated intervals with a known rotation (the tool still at both
// ends, turning about one axis in between), per tool generation and fit: the
// fitted rotation against the designed one, and the cost of the fit's end
// against the cost at the true parameters. A fit that ends above the cost of
// the truth has stopped before the minimum of its own cost; a truth that costs
// more than the fit's end measures where the model and the data disagree.
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/fit/Fitcost.h"
#include "brantholm/core/fit/Fitstate.h"
#include "brantholm/core/read/Processparam.h"
#include "brantholm/core/read/Surveyreader.h"
#include "lib/common/NQ5Calib.h"
#include "support/ProcessingHarness.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <gtest/gtest.h>
#include <map>
#include <vector>

#ifdef TOOLSIM_PATH

namespace {

using testing_support::DeepestStationReference;
using testing_support::GenerateDesign;
using testing_support::kDeg;
using testing_support::ProcessingEnvironment;
using testing_support::ReadTruthByTime;
using testing_support::TruthStation;

using Mat = std::array<std::array<double, 3>, 3>;

// The designed attitude as the rows x, y, z of the tool axes in the east,
// north, up frame: z the down-hole tangent, x the high side turned by the
// toolface towards the right-hand side.
Mat DesignedOrientation(const TruthStation &s)
{
    const double si = std::sin(s.inclination), ci = std::cos(s.inclination);
    const double sa = std::sin(s.azimuth), ca = std::cos(s.azimuth);
    const std::array<double, 3> t{si * sa, si * ca, -ci};
    const std::array<double, 3> h{ci * sa, ci * ca, si};
    const std::array<double, 3> r{t[1] * h[2] - t[2] * h[1], t[2] * h[0] - t[0] * h[2], t[0] * h[1] - t[1] * h[0]};
    const double ct = std::cos(s.toolface), st = std::sin(s.toolface);
    Mat m;
    for (int i = 0; i < 3; ++i) {
        m[0][i] = ct * h[i] + st * r[i];
        m[1][i] = -st * h[i] + ct * r[i];
        m[2][i] = t[i];
    }
    return m;
}

Mat Rotation(const double (&v)[3])
{
    const double a = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    Mat m{};
    for (int i = 0; i < 3; ++i)
        m[i][i] = 1;
    if (a == 0)
        return m;
    const double u[3] = {v[0] / a, v[1] / a, v[2] / a};
    const double c = std::cos(a), s = std::sin(a), C = 1 - c;
    m = {{{c + u[0] * u[0] * C, u[0] * u[1] * C - u[2] * s, u[0] * u[2] * C + u[1] * s},
          {u[1] * u[0] * C + u[2] * s, c + u[1] * u[1] * C, u[1] * u[2] * C - u[0] * s},
          {u[2] * u[0] * C - u[1] * s, u[2] * u[1] * C + u[0] * s, c + u[2] * u[2] * C}}};
    return m;
}

Mat Product(const Mat &a, const Mat &b, bool transposeA, bool transposeB)
{
    Mat m{};
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            for (int k = 0; k < 3; ++k)
                m[i][j] += (transposeA ? a[k][i] : a[i][k]) * (transposeB ? b[j][k] : b[k][j]);
    return m;
}

double RotationAngle(const Mat &m)
{
    return std::acos(std::clamp((m[0][0] + m[1][1] + m[2][2] - 1) / 2, -1.0, 1.0));
}

// The rotation vector of a rotation matrix (angle below pi).
void RotationVector(const Mat &m, double (&v)[3])
{
    const double a = RotationAngle(m);
    const double s = std::sin(a);
    const double f = s > 1e-12 ? a / (2 * s) : 0.5;
    v[0] = (m[2][1] - m[1][2]) * f;
    v[1] = (m[0][2] - m[2][0]) * f;
    v[2] = (m[1][0] - m[0][1]) * f;
}

struct IntervalResult {
    double trueAngle = 0;  // rad
    double error = 0;      // angle between the fitted and the designed rotation, rad
    double costAtFit = 0;  // the fit's quality (the cost of its best vertex)
    double costAtTruth = 0;
    int method = 0;
    bool earthRateTaken = false; // the fit took off a part of the earth's rate
};

// Processes every hole as the harness does, and at the end of every fitted
// interval compares the fit with the designed rotation.
class TruthHooks : public testing_support::ProcessingHooks {
public:
    TruthHooks(THoleProcessView &view, const TProcessSwitches &switches,
               const std::map<uint32_t, TruthStation> &truth)
        : ProcessingHooks(view, switches)
        , Truth(truth)
    {
    }

    void DebugInterval(TSurveyReader &, TProcessContext::DebugDumpPoint point, const TFitState &state) override
    {
        if (point != TProcessContext::DebugDumpPoint::Results || state.FitQuality == RESULT_NO_FIT)
            return;
        const auto a = Truth.find(state.IntervalStart->Time);
        const auto b = Truth.find(state.IntervalEnd->Time);
        if (a == Truth.end() || b == Truth.end())
            return;
        // The turn in the start station's tool axes: O1 = O0 Rot(O0^T rho)^T, so Rot(rho) = O0 O1^T.
        double rho[3];
        RotationVector(Product(DesignedOrientation(a->second), DesignedOrientation(b->second), false, true), rho);
        double fitted[3];
        for (int i = 0; i < 3; ++i)
            fitted[i] = state.IntervalRotationAxis[i] * state.IntervalRotationAngle;
        IntervalResult r;
        r.trueAngle = std::sqrt(rho[0] * rho[0] + rho[1] * rho[1] + rho[2] * rho[2]);
        r.error = RotationAngle(Product(Rotation(fitted), Rotation(rho), true, false));
        r.costAtFit = state.FitQuality;
        r.method = state.IntervalStart->Method;
        r.earthRateTaken = !state.RawGyroEarthRate.empty() ||
                           std::any_of(std::begin(state.EarthRateResidual), std::end(state.EarthRateResidual),
                                       [](double v) { return v != 0; });

        // The cost at the true rotation, the calibrated scales and no curvature.
        TFitState copy = state;
        copy.RawFitFinalEvaluation = false;
        TFitCosts costs(copy, Switches, ProcessParameters);
        const CALIBRATION_RECORD_TYPE &cal = *state.Calibration;
        double p[17] = {};
        if (r.method == 1) {
            for (int k = 0; k < 3; ++k)
                p[k] = cal.GyroScale[k];
            r.costAtTruth = costs.CostRawGyro(p);
        } else if (state.InstrumentType == INSTRUMENT_R4) {
            for (int i = 0; i < 3; ++i) {
                p[i] = rho[i] / r.trueAngle;
                p[4 + i] = cal.GyroScale[i];
            }
            p[3] = r.trueAngle;
            r.costAtTruth = costs.CostR4(p);
        } else {
            const bool r9 = state.InstrumentType == INSTRUMENT_R9;
            for (int i = 0; i < 3; ++i)
                p[i] = rho[i];
            for (int k = 0; k < (r9 ? 7 : 6); ++k)
                p[3 + k] = cal.GyroScale[k];
            r.costAtTruth = r9 ? costs.CostR9(p) : costs.CostR7R8(p);
        }
        Results.push_back(r);
    }

    const std::map<uint32_t, TruthStation> &Truth;
    std::vector<IntervalResult> Results;
};

bool AnyDepthShot(uint32_t stationType)
{
    return StationKind(stationType) == TARGET_DEPTH_SHOT && !(stationType & STATION_INSERTED);
}

// Turns of one kind each: a roll about the tool axis, a build, a turn in
// azimuth, a large combined turn, and turns near horizontal.
const char kTurns[] = R"(
[hole T1]
collar = 0 0 0
declination = 0
station = 0 30 40 20
station = 30 30 40 80
station = 60 33 40 80
station = 90 33 46 80
station = 120 60 50 150
station = 150 88 52 140
station = 180 88 60 -30
station = 210 89 61 -28
)";

struct TurnCase {
    const char *name;
    const char *survey; // [survey] keys
    int method;         // 0 block, 1 stepwise, 2 hybrid
    bool earthRate;
    double band;        // worst error per interval, rad
};

// Generates kTurns with the [survey] keys and fits every interval with the
// method; the result of each of the 7 intervals.
std::vector<IntervalResult> FitTurns(const QByteArray &surveyKeys, int method)
{
    ProcessingEnvironment env;
    const QByteArray design =
        QByteArray("[survey]\nstart = 2025-12-14 09:00:00\ncalibration = ideal\n") + surveyKeys + kTurns;
    const QString depthFile = GenerateDesign(design, env.Dir.file(QStringLiteral("gen")));
    EXPECT_FALSE(depthFile.isEmpty());
    if (depthFile.isEmpty())
        return {};
    const std::map<uint32_t, TruthStation> truth = ReadTruthByTime(depthFile);
    testing_support::SurveyContainers s;
    s.Switches.ExpertProcessingMethod = method;
    s.Switches.CheckEnableDebugOutput = true; // the interval dumps
    DeepestStationReference view(truth, AnyDepthShot);
    TruthHooks hooks(view, s.Switches, truth);
    TSurveyReader reader(s.Holes, s.Stations, s.Intervals, s.Shots, s.Calib, hooks);
    reader.Switches.ExpertProcessingMethod = method;
    EXPECT_EQ(reader.iOpenSurvey(depthFile), 0);
    EXPECT_EQ(hooks.Results.size(), 7u);
    return hooks.Results;
}

class IntervalTruth : public ::testing::TestWithParam<TurnCase> {};

TEST_P(IntervalTruth, FitFindsTheDesignedTurn)
{
    const TurnCase &c = GetParam();
    const std::vector<IntervalResult> results =
        FitTurns(QByteArray(c.survey) + (c.earthRate ? "" : "earthrate = no\n"), c.method);
    ASSERT_EQ(results.size(), 7u);
    double worst = 0;
    for (const IntervalResult &r : results) {
        std::printf("%-10s method %d turn %7.3f deg: error %.5f deg, cost at fit %.3e, at truth %.3e\n", c.name,
                    r.method, r.trueAngle / kDeg, r.error / kDeg, r.costAtFit, r.costAtTruth);
        worst = std::max(worst, r.error);
        // Without the earth's rotation the model fits the data exactly, and
        // the fit's end is at least as good as the truth by its own cost (or
        // below the cost at which the fits stop as converged).
        // The truth itself costs next to nothing: the data and the model
        // agree (for the stepwise fit this needs the turns about one tool
        // axis, whose weighted systems are singular, solved unweighted).
        if (!c.earthRate) {
            EXPECT_LE(r.costAtFit, std::max(r.costAtTruth * (1 + 1e-9), 1e-40));
            EXPECT_LE(r.costAtTruth, 1e-30);
        }
    }
    EXPECT_LE(worst, c.band);
}

// Every fit takes off the part of the earth's rate that the linear offsets
// miss while the tool turns (0.03 to 0.16 degrees for turns of 60 to 170
// degrees during a minute): the block fits from the residual sums, the
// stepwise fit from every reading. The R4 fits' drift curves are free in
// their costs, so a range of turns fits the readings as well as the true
// one; the fits take the one that needs the least curvature. Without the
// earth's rotation every fit finds the turn to a few ten-thousandths of a
// degree. R7 and R8 gyros count 8000 per rad/s, 26 deg/h a count: their
// still offsets are the mean of every reading of the block, which the
// converter's carried rounding keeps to 1/200 of a count for the Z channel;
// what the earth's rate leaves then moves by up to 0.001 degrees either way
// (the 77-degree turn 0.0021 to 0.0030, the half turn 0.0012 to 0.0007).
INSTANTIATE_TEST_SUITE_P(
    Generations, IntervalTruth,
    ::testing::Values(TurnCase{"r4", "generation = R4\n", 0, true, 0.0005 * kDeg},
                      TurnCase{"r4-step", "generation = R4\n", 1, true, 0.0005 * kDeg},
                      TurnCase{"r4-hybrid", "generation = R4\n", 2, true, 0.0005 * kDeg},
                      TurnCase{"r7", "generation = R7\n", 0, true, 0.0031 * kDeg},
                      TurnCase{"r8", "generation = R8\n", 0, true, 0.0031 * kDeg},
                      TurnCase{"r9", "generation = R9\nrate = 100\n", 0, true, 0.0002 * kDeg},
                      TurnCase{"r4-no-earth", "generation = R4\n", 0, false, 0.001 * kDeg},
                      TurnCase{"r4-step-no-earth", "generation = R4\n", 1, false, 0.001 * kDeg},
                      TurnCase{"r7-no-earth", "generation = R7\n", 0, false, 0.001 * kDeg},
                      TurnCase{"r8-no-earth", "generation = R8\n", 0, false, 0.001 * kDeg},
                      TurnCase{"r9-no-earth", "generation = R9\nrate = 100\n", 0, false, 0.001 * kDeg}),
    [](const ::testing::TestParamInfo<TurnCase> &p) {
        QByteArray name(p.param.name);
        name.replace('-', '_');
        return std::string(name.constData());
    });

// Gyro offsets drifting straight in time by 1 deg/s an hour, no earth's
// rotation: between two stations the offsets change by several times the
// earth's rate. The linear offset model fits that drift; no fit may read it
// as the earth's rate turning with the tool (a block fit that did turned its
// intervals by up to 0.26 degrees). What remains is where the samples' timing
// and the drift model part at so steep a drift: below 0.013 degrees per
// interval for the R4 and R7 block fits, 0.041 for the stepwise fit, 0.0002
// for R9 (at a drift of 1 deg/h an hour, 3600 times less).
struct DriftCase {
    const char *name;
    const char *survey;
    int method;
    double band; // worst error per interval, rad
};

class LinearDrift : public ::testing::TestWithParam<DriftCase> {};

TEST_P(LinearDrift, IsNotTheEarthsRate)
{
    const DriftCase &c = GetParam();
    const std::vector<IntervalResult> results =
        FitTurns(QByteArray(c.survey) + "earthrate = no\ngyro_drift = 1\n", c.method);
    ASSERT_EQ(results.size(), 7u);
    double worst = 0;
    for (const IntervalResult &r : results) {
        std::printf("%-8s method %d turn %7.3f deg: error %.5f deg%s\n", c.name, r.method, r.trueAngle / kDeg,
                    r.error / kDeg, r.earthRateTaken ? ", earth's rate taken off" : "");
        EXPECT_FALSE(r.earthRateTaken) << "turn " << r.trueAngle / kDeg << " deg";
        worst = std::max(worst, r.error);
    }
    EXPECT_LE(worst, c.band);
}

INSTANTIATE_TEST_SUITE_P(Generations, LinearDrift,
                         ::testing::Values(DriftCase{"r4", "generation = R4\n", 0, 0.015 * kDeg},
                                           DriftCase{"r4_step", "generation = R4\n", 1, 0.05 * kDeg},
                                           DriftCase{"r7", "generation = R7\n", 0, 0.015 * kDeg},
                                           DriftCase{"r9", "generation = R9\nrate = 100\n", 0, 0.0005 * kDeg}),
                         [](const ::testing::TestParamInfo<DriftCase> &p) { return std::string(p.param.name); });

} // namespace

#endif
