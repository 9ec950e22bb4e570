#include "brantholm/core/fit/Fitcost.h"

#include "brantholm/core/fit/LinearSolve3.h"
#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/read/Processparam.h"
#include "brantholm/core/data/Processswitches.h"
#include "brantholm/core/data/StationType.h"
#include "lib/common/NQ5Calib.h"

#include <algorithm>
#include <cmath>

namespace {

// A projection this close to zero counts as +-1e-10 so that the implied
// angle stays finite; its weight keeps the true value.
double GuardedProjection(double pr)
{
    if (std::fabs(pr) < 1e-10)
        return pr >= 0 ? 1e-10 : -1e-10;
    return pr;
}

// x to the power p; a whole p up to 64 (every default weight's power) by
// repeated squaring, a few multiplications instead of the general power
// function's logarithm and exponential.
double Power(double x, double p)
{
    if (p >= 0 && p <= 64 && p == static_cast<double>(static_cast<int>(p))) {
        double result = 1.0;
        for (unsigned n = static_cast<unsigned>(p); n != 0; n >>= 1) {
            if (n & 1U)
                result *= x;
            x *= x;
        }
        return result;
    }
    return std::pow(x, p);
}

double Term(double value, double scale, double power)
{
    return Power(std::fabs(value * scale), power);
}

double Dot3(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

TFitCosts::TFitCosts(TFitState &state, const TProcessSwitches &switches, const TProcessParameters &parameters)
    : State(state)
    , Switches(switches)
    , Parameters(parameters)
{
}

// ---- residual sums ------------------------------------------------------------

namespace {

// The terms of one R4 channel's offset-corrected readings.
struct ChannelTerms {
    const double *value, *time, *time2, *weight;
    double offset, slope, curve;
    double WeightedTerm(int i) const { return value[i] - weight[i] * (offset + slope * time[i] + curve * time2[i]); }
};

TResidualMoments ChannelMoments(const TChannelSamples &c, const double *time, const double *time2, double offset,
                                double slope)
{
    TResidualMoments m;
    m.Valid = true;
    m.Offset = offset;
    m.Slope = slope;
    const int n = c.Count();
    const double *value = c.Value.data();
    if (c.Weight.empty()) {
        for (int i = 0; i < n; ++i) {
            m.Base += value[i] - (offset + slope * time[i]);
            m.Time += time[i];
            m.Time2 += time2[i];
        }
    } else {
        const double *weight = c.Weight.data();
        for (int i = 0; i < n; ++i) {
            m.Base += value[i] - weight[i] * (offset + slope * time[i]);
            m.Time += weight[i] * time[i];
            m.Time2 += weight[i] * time2[i];
        }
    }
    return m;
}

} // namespace

// The sums run over the samples once per interval (and offset); every later
// call, one per cost evaluation with the non-linear model, takes a few
// operations per channel.
void TFitCosts::ResidualSums(int channels, bool nonLinear)
{
    for (int k = 0; k < channels; ++k) {
        const double offset = State.IntervalGyroOffset[k];
        const double slope = State.IntervalGyroSlope[k];
        const double curve = nonLinear ? State.IntervalGyroCurve[k] : 0.0;
        TResidualMoments &m = State.Moments[k];
        if (!m.Valid || !(m.Offset == offset))
            m = ChannelMoments(State.Channels[k], State.Time(k), State.Time2(k), offset, slope);
        State.GyroResiduals[k] = m.Base - (slope - m.Slope) * m.Time - curve * m.Time2 - State.EarthRateResidual[k];
    }
}

void TFitCosts::GyroResidualSumsR4(bool nonLinear)
{
    for (int k = 0; k < 3; ++k)
        State.GyroResiduals[k] = 0.0;
    ResidualSums(3, nonLinear);
}

void TFitCosts::GyroResidualSumsR7R8(bool nonLinear)
{
    for (int k = 0; k < 6; ++k)
        State.IntervalChannelFlags[k] = State.BlockChannelFlags[k];
    ResidualSums(6, nonLinear);
}

void TFitCosts::GyroResidualSumsR9(bool nonLinear)
{
    for (int k = 0; k < 7; ++k)
        State.IntervalChannelFlags[k] = State.BlockChannelFlags[k];
    ResidualSums(7, nonLinear);
}

// ---- shared terms ---------------------------------------------------------------

void TFitCosts::CurveStep(const double *curves, int channels, bool skipFlagged)
{
    const double T = State.IntervalDuration;
    for (int k = 0; k < channels; ++k) {
        if (skipFlagged && State.IntervalChannelFlags[k] != 0)
            continue;
        const double d = State.IntervalEnd->GyroAverage[k] - State.IntervalStart->GyroAverage[k];
        double curve = curves[k];
        double slope = d / T - curve * T;
        if (Switches.CheckLimitNonLinear) {
            // The drift must not reverse inside the interval.
            const double end = slope + 2 * curve * T;
            const bool startReverses = (d >= 0 && slope < 0) || (d < 0 && slope > 0);
            const bool endReverses = (d >= 0 && end < 0) || (d < 0 && end > 0);
            if (endReverses) {
                curve = -d / (T * T);
                slope = -2 * curve * T;
            } else if (startReverses) {
                curve = d / (T * T);
                slope = 0;
            }
        }
        State.IntervalGyroCurve[k] = curve;
        State.IntervalGyroSlope[k] = slope;
    }
}

double TFitCosts::DoglegTerm(double theta, double horizontal) const
{
    if (!(Switches.CheckDogleg || Parameters.DoglegEnableDefault) || State.IntervalAtReference != 0)
        return 0.0;
    const double h = std::fabs(theta) * horizontal;
    return Term((h / State.IntervalLength) / State.DoglegLimit, Parameters.GyroDoglegScale,
                Parameters.GyroDoglegPow);
}

double TFitCosts::Finish(double penalty, double dogleg)
{
    const double cost = penalty + dogleg;
    if (!std::isfinite(cost)) {
        State.FitFailed = true;
        State.FitPenalty = FIT_FAILED_COST;
        return FIT_FAILED_COST;
    }
    State.FitPenalty = penalty;
    return cost;
}

double TFitCosts::GenerationCost(int channels, double theta, const double (&u)[3],
                                 const double *scales, bool relativeScale)
{
    const CALIBRATION_RECORD_TYPE &cal = *State.Calibration;
    const bool r4 = channels == 3;

    // Accelerometer term: start gravity rotated by the candidate against the end gravity.
    const Quaternion q = QuatFromAxisAngle(u, theta);
    const Vector3 g = QuatRotate(q, State.IntervalStart->Gravity, false);
    const double c = Dot3(g.data(), State.IntervalEnd->Gravity);
    const double accel = Term(1 - c, Parameters.AccelScale, Parameters.AccelPow);

    // Rotation and scale terms over the channels in use.
    double rotation = 0.0;
    double scale = 0.0;
    for (int k = 0; k < channels; ++k) {
        if (!r4 && State.IntervalChannelFlags[k] != 0)
            continue;
        const double *cosines = r4 ? cal.GyroCosines3[k] : cal.GyroCosines[k];
        double w;
        if (r4)
            w = State.GyroRateFactor;
        else if (channels == 6)
            w = k == 0 ? 0.025 : 0.1;
        else
            w = State.SamplePeriod;
        const double pr = Dot3(u, cosines);
        const double implied = State.GyroResiduals[k] * w / (scales[k] * GuardedProjection(pr));
        const double diff = theta - implied;
        rotation += diff * diff * pr * pr;
        const double delta =
            relativeScale ? (cal.GyroScale[k] - scales[k]) / cal.GyroScale[k] : cal.GyroScale[k] - scales[k];
        scale += Term(delta, Parameters.GyroScaleScale, Parameters.GyroScalePow);
    }
    const double rot = Term(rotation, Parameters.GyroRotScale, Parameters.GyroRotPow);
    const double dogleg = DoglegTerm(theta, std::sqrt(u[0] * u[0] + u[1] * u[1]));
    return Finish(rot + accel + scale, dogleg);
}

// ---- costs --------------------------------------------------------------------------

double TFitCosts::CostR4(const double *p)
{
    const double length = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (!(length > 0))
        return Finish(NAN, 0);
    const double u[3] = {p[0] / length, p[1] / length, p[2] / length};
    if (Switches.CheckNonLinearR4) {
        CurveStep(p + 7, 3, false);
        GyroResidualSumsR4(true);
    }
    return GenerationCost(3, p[3], u, p + 4, false);
}

double TFitCosts::CostR7R8(const double *p)
{
    double theta = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (theta < 1e-20)
        theta = 1e-20;
    const double u[3] = {p[0] / theta, p[1] / theta, p[2] / theta};
    if (Switches.CheckNonLinearR7R9) {
        CurveStep(p + 9, 6, false);
        GyroResidualSumsR7R8(true);
    }
    return GenerationCost(6, theta, u, p + 3, true);
}

double TFitCosts::CostR9(const double *p)
{
    double theta = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
    if (theta < 1e-20)
        theta = 1e-20;
    const double u[3] = {p[0] / theta, p[1] / theta, p[2] / theta};
    if (Switches.CheckNonLinearR7R9) {
        CurveStep(p + 10, 7, true);
        GyroResidualSumsR9(true);
    }
    return GenerationCost(7, theta, u, p + 3, true);
}

void TFitCosts::vBuildRawGyroReadings(bool nonLinear)
{
    // One reading per R4 sample: the three channels with the model offset removed.
    const int n = State.Channels[0].Count();
    if (State.RawGyroReadings.size() < static_cast<std::size_t>(n))
        State.RawGyroReadings.resize(static_cast<std::size_t>(n));
    for (int k = 0; k < 3; ++k) {
        const TChannelSamples &c = State.Channels[k];
        const ChannelTerms terms{c.Value.data(),           State.Time(k),
                                 State.Time2(k),           c.Weight.data(),
                                 State.IntervalGyroOffset[k], State.IntervalGyroSlope[k],
                                 nonLinear ? State.IntervalGyroCurve[k] : 0.0};
        const bool earth = State.RawGyroEarthRate.size() == static_cast<std::size_t>(n);
        for (int i = 0; i < n; ++i) {
            const auto at = static_cast<std::size_t>(i);
            State.RawGyroReadings[at][static_cast<std::size_t>(k)] =
                earth ? terms.WeightedTerm(i) - State.RawGyroEarthRate[at][static_cast<std::size_t>(k)]
                      : terms.WeightedTerm(i);
        }
    }
    State.RawGyroReadingCount = n;
}

double TFitCosts::CostRawGyro(const double *p)
{
    const CALIBRATION_RECORD_TYPE &cal = *State.Calibration;
    if (Switches.CheckNonLinearR4) {
        CurveStep(p + 3, 3, false);
        vBuildRawGyroReadings(true);
    }

    // Start orientation from the start station's tangent and toolface.
    const double z = State.IntervalStart->MagTangent[2];
    const double inc = std::acos(z);
    const double tf = State.IntervalStart->GravToolface;
    const double o0[3][3] = {{std::sin(tf), -std::cos(inc) * std::cos(tf), std::sin(inc) * std::cos(tf)},
                             {std::cos(tf), std::cos(inc) * std::sin(tf), -std::sin(inc) * std::sin(tf)},
                             {0, std::sqrt(1 - z * z), z}};
    double o[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            o[r][c] = o0[r][c];
    Quaternion total{1, 0, 0, 0};

    const double factor[3] = {State.GyroRateFactor / p[0], State.GyroRateFactor / p[1], State.GyroRateFactor / p[2]};
    for (int n = 0; n < State.RawGyroReadingCount; ++n) {
        const std::array<double, 3> &reading = State.RawGyroReadings[static_cast<std::size_t>(n)];
        const double w[3] = {reading[0] * factor[0], reading[1] * factor[1], reading[2] * factor[2]};
        double v[3];
        for (int j = 0; j < 3; ++j)
            v[j] = cal.GyroCosines3[0][j] * w[0] + cal.GyroCosines3[1][j] * w[1] + cal.GyroCosines3[2][j] * w[2];
        if (Switches.CheckStepwiseWeighting) {
            double d = 0;
            double weighted[3];
            for (int j = 0; j < 3; ++j) {
                const double a = v[j] * v[j];
                for (int c = 0; c < 3; ++c)
                    State.RawGyroLuMatrix[j][c] = State.RawGyroNormalMatrix[j][c] * a;
                weighted[j] = v[j] * a;
            }
            if (LuDecompose(State.RawGyroLuMatrix, State.RawGyroLuIndex, d)) {
                std::copy(std::begin(weighted), std::end(weighted), std::begin(v));
            } else {
                // A turn about one tool axis leaves a row of zeros: its
                // equation says 0 = 0, and the other two with the unweighted
                // system still give the turn (row weights do not change the
                // solution of the square system).
                for (int j = 0; j < 3; ++j)
                    for (int c = 0; c < 3; ++c)
                        State.RawGyroLuMatrix[j][c] = State.RawGyroNormalMatrix[j][c];
                if (!LuDecompose(State.RawGyroLuMatrix, State.RawGyroLuIndex, d))
                    continue; // no sensor geometry to solve with
            }
        }
        LuBackSubstitute(State.RawGyroLuMatrix, State.RawGyroLuIndex, v);
        // The same rotation in world axes, its length kept.
        const double rw[3] = {o[0][0] * v[0] + o[1][0] * v[1] + o[2][0] * v[2],
                              o[0][1] * v[0] + o[1][1] * v[1] + o[2][1] * v[2],
                              o[0][2] * v[0] + o[1][2] * v[1] + o[2][2] * v[2]};
        Quaternion q;
        QuatFromRotationVector(rw, q);
        total = QuatMultiply(q, total);
        for (int r = 0; r < 3; ++r) {
            Vector3 row = QuatRotate(q, o[r], true);
            NormalizeVector(row);
            o[r][0] = row[0];
            o[r][1] = row[1];
            o[r][2] = row[2];
        }
    }

    // Predicted gravity: minus the world vertical in the final tool axes.
    double inverse[3][3];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            inverse[r][c] = o[r][c];
    if (!InvertMatrix3(inverse))
        return Finish(NAN, 0);
    const double g[3] = {-inverse[2][0], -inverse[2][1], -inverse[2][2]};
    const double c = Dot3(g, State.IntervalEnd->Gravity);
    const double accel = Term(1 - c, Parameters.Process1AccelScale, Parameters.Process1AccelPow);
    double scale = 0.0;
    for (int k = 0; k < 3; ++k)
        scale += Term(cal.GyroScale[k] - p[k], Parameters.Process1GyroScaleScale, Parameters.Process1GyroScalePow);

    double axis[3];
    const double theta = QuatToAxisAngle(total, axis);
    const double dogleg = DoglegTerm(theta, std::sqrt(std::max(0.0, 1 - axis[2] * axis[2])));
    const double cost = Finish(accel + scale, dogleg);
    if (State.RawFitFinalEvaluation && !State.FitFailed) {
        double inv0[3][3];
        for (int r = 0; r < 3; ++r)
            for (int cc = 0; cc < 3; ++cc)
                inv0[r][cc] = o0[cc][r]; // the start orientation is orthonormal
        const Vector3 local = ToWorldFrame(inv0, axis);
        State.IntervalRotationAngle = theta;
        State.IntervalRotationAxis[0] = local[0];
        State.IntervalRotationAxis[1] = local[1];
        State.IntervalRotationAxis[2] = local[2];
    }
    return cost;
}
