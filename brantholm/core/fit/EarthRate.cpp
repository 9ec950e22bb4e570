#include "brantholm/core/fit/EarthRate.h"

#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/fit/LinearSolve3.h"
#include "lib/common/NQ5Calib.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// The earth's rotation rate (rad/s) with room for the estimate's own error.
constexpr double EARTH_RATE_BOUND = 1.5 * 7.2921159e-5;

double Dot3(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

// The earth's rate across an interval's turn and the turn's progress through
// the samples: what the linear offset model leaves of the earth's rate in
// every sample.
class TEarthRateArc {
public:
    TEarthRateArc(const TFitState &state, int channels, const double (&rotation)[3]);
    // False when the turn or the geometry is too small to tell, or when the
    // estimate asks for more than the earth's rate.
    bool Known() const { return Ready; }
    // What the linear model leaves in sample i of channel k, per unit of the
    // channel's gyro scale (an R4 sample's weight included).
    double Remainder(int k, std::size_t i) const;

private:
    // The turned earth's rate less the straight line at time t.
    Vector3 LeftAt(const Vector3 &turned, double t) const;
    bool Estimate(int channels, const double (&rotation)[3]);
    // The size of the estimated earth's rate, rad/s.
    double Rate() const;
    const double *Cosines(int k) const;

    const TFitState &State;
    bool Ready = false;
    double Theta = 0;
    double Axis[3] = {};
    double Earth[3] = {};  // start station's tool axes, per unit of gyro scale
    double Change[3] = {}; // (R^T - 1) Earth over the whole turn
    std::vector<double> Progress; // of the turn, at the middle of every shared sample
    std::vector<Vector3> Turned;  // Earth turned by that progress, per shared sample
    std::vector<Vector3> Left;    // what the straight line leaves of it at the shared sample's time
    double First = 0;             // time of the first shared sample
    double Spacing = 1;           // between the shared samples
};

TEarthRateArc::TEarthRateArc(const TFitState &state, int channels, const double (&rotation)[3])
    : State(state)
{
    Ready = Estimate(channels, rotation);
}

const double *TEarthRateArc::Cosines(int k) const
{
    const CALIBRATION_RECORD_TYPE &cal = *State.Calibration;
    return State.InstrumentType == INSTRUMENT_R4 ? cal.GyroCosines3[k] : cal.GyroCosines[k];
}

bool TEarthRateArc::Estimate(int channels, const double (&rotation)[3])
{
    const TFitState &state = State;
    const double theta = std::sqrt(Dot3(rotation, rotation));
    const double T = state.IntervalDuration;
    if (!(theta > 1e-6) || !(T > 0) || !state.Calibration || !state.IntervalStart || !state.IntervalEnd ||
        state.SampleTime.empty())
        return false;
    const CALIBRATION_RECORD_TYPE &cal = *state.Calibration;
    const bool r4 = state.InstrumentType == INSTRUMENT_R4;
    Theta = theta;
    const double *u = Axis;
    for (int a = 0; a < 3; ++a)
        Axis[a] = rotation[a] / theta;
    auto used = [&](int k) { return r4 || state.IntervalChannelFlags[k] == 0; };
    auto offset = [&](int k, double t) {
        return state.IntervalGyroOffset[k] + state.IntervalGyroSlope[k] * t + state.IntervalGyroCurve[k] * t * t;
    };

    // The turn's progress at the middle of every shared sample: the turn
    // about its axis that the channels on the shared sample times saw so far.
    const std::size_t n = state.SampleTime.size();
    Progress.assign(n, 0.0);
    int shared[FIT_CHANNELS];
    double along[FIT_CHANNELS];
    int sharing = 0;
    for (int k = 0; k < channels; ++k) {
        const TChannelSamples &c = state.Channels[k];
        if (used(k) && c.OwnTime.empty() && c.Value.size() == n) {
            along[sharing] = Dot3(u, Cosines(k));
            shared[sharing++] = k;
        }
    }
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double step = 0;
        for (int s = 0; s < sharing; ++s) {
            const int k = shared[s];
            const TChannelSamples &c = state.Channels[k];
            const double weight = c.Weight.empty() ? 1.0 : c.Weight[i];
            step += along[s] * (c.Value[i] - weight * offset(k, state.SampleTime[i])) / cal.GyroScale[k];
        }
        Progress[i] = total + step / 2;
        total += step;
    }
    if (!(std::fabs(total) > 0))
        return false;
    for (double &p : Progress)
        p /= total;

    // The earth's rate in the start station's tool axes, across the turn's
    // axis, from the change of the station averages: end - start = scale x
    // c . (R^T - 1) e for every channel, R the turn.
    const Quaternion whole = QuatFromAxisAngle(Axis, theta);
    double normal[3][3] = {};
    double rhs[3] = {};
    int equations = 0;
    for (int k = 0; k < channels; ++k) {
        if (!used(k))
            continue;
        const double *c = Cosines(k);
        const Vector3 turned = QuatRotate(whole, std::span<const double, 3>(c, 3), true);
        const double m[3] = {cal.GyroScale[k] * (turned[0] - c[0]), cal.GyroScale[k] * (turned[1] - c[1]),
                             cal.GyroScale[k] * (turned[2] - c[2])};
        const double change = state.IntervalEnd->GyroAverage[k] - state.IntervalStart->GyroAverage[k];
        for (int a = 0; a < 3; ++a) {
            rhs[a] += m[a] * change;
            for (int b = 0; b < 3; ++b)
                normal[a][b] += m[a] * m[b];
        }
        ++equations;
    }
    const double trace = normal[0][0] + normal[1][1] + normal[2][2];
    if (equations < 2 || !(trace > 0))
        return false;
    // Along the turn's axis the earth's rate does not change: any value does.
    for (int a = 0; a < 3; ++a)
        for (int b = 0; b < 3; ++b)
            normal[a][b] += 1e-6 * trace * u[a] * u[b];
    if (!InvertMatrix3(normal))
        return false;
    for (int a = 0; a < 3; ++a)
        Earth[a] = Dot3(normal[a], rhs);
    // (R^T - 1) e, the change the linear model spreads evenly over the interval.
    const Vector3 endEarth = QuatRotate(whole, Earth, false);
    for (int a = 0; a < 3; ++a)
        Change[a] = endEarth[a] - Earth[a];
    First = state.SampleTime.front();
    Spacing = n > 1 ? (state.SampleTime.back() - First) / static_cast<double>(n - 1) : 1.0;
    // A change of the station averages that asks for more than the earth's
    // rate is the offsets' own drift: no correction.
    if (!(Rate() <= EARTH_RATE_BOUND))
        return false;
    // Every channel's remainders share these turns.
    Turned.resize(n);
    Left.resize(n);
    for (std::size_t j = 0; j < n; ++j) {
        Turned[j] = QuatRotate(QuatFromAxisAngle(Axis, Progress[j] * Theta), Earth, false);
        Left[j] = LeftAt(Turned[j], state.SampleTime[j]);
    }
    return true;
}

double TEarthRateArc::Rate() const
{
    // Samples of R7 to R9 are rates: a sample over the channel's gyro scale
    // is rad/s. An R4 sample sums Weight readings over the sample spacing,
    // and GyroRateFactor takes a reading over the gyro scale to radians.
    const double size = std::sqrt(Dot3(Earth, Earth));
    if (State.InstrumentType != INSTRUMENT_R4)
        return size;
    const std::vector<double> &weight = State.Channels[0].Weight;
    double readings = 0;
    for (double w : weight)
        readings += w;
    if (weight.empty() || !(readings > 0))
        return NAN;
    return size * State.GyroRateFactor * readings / static_cast<double>(weight.size()) / Spacing;
}

Vector3 TEarthRateArc::LeftAt(const Vector3 &turned, double t) const
{
    Vector3 left;
    for (std::size_t a = 0; a < 3; ++a)
        left[a] = turned[a] - Earth[a] - t / State.IntervalDuration * Change[a];
    return left;
}

double TEarthRateArc::Remainder(int k, std::size_t i) const
{
    // The earth's rate at the sample's progress of the turn against the
    // straight line at its time. A channel with readings of its own timing
    // takes the progress of the shared sample nearest to its reading.
    const TChannelSamples &c = State.Channels[k];
    const double t = State.Time(k)[i];
    const std::size_t n = Progress.size();
    const std::size_t j =
        c.OwnTime.empty()
            ? i
            : static_cast<std::size_t>(std::clamp(std::lround((t - First) / Spacing), 0L, static_cast<long>(n - 1)));
    const Vector3 left = c.OwnTime.empty() ? Left[i] : LeftAt(Turned[j], t);
    const double weight = c.Weight.empty() ? 1.0 : c.Weight[i];
    return weight * Dot3(Cosines(k), left.data());
}

} // namespace

bool vEstimateEarthRateResiduals(TFitState &state, int channels, const double (&rotation)[3])
{
    std::fill(std::begin(state.EarthRateResidual), std::end(state.EarthRateResidual), 0.0);
    const TEarthRateArc arc(state, channels, rotation);
    if (!arc.Known())
        return false;
    for (int k = 0; k < channels; ++k) {
        double sum = 0;
        for (std::size_t i = 0; i < state.Channels[k].Value.size(); ++i)
            sum += arc.Remainder(k, i);
        state.EarthRateResidual[k] = state.Calibration->GyroScale[k] * sum;
    }
    return true;
}

bool vEstimateEarthRateReadings(TFitState &state, const double (&rotation)[3])
{
    state.RawGyroEarthRate.clear();
    const TEarthRateArc arc(state, 3, rotation);
    if (!arc.Known())
        return false;
    const std::size_t n = state.Channels[0].Value.size();
    state.RawGyroEarthRate.resize(n);
    for (std::size_t i = 0; i < n; ++i)
        for (int k = 0; k < 3; ++k)
            state.RawGyroEarthRate[i][static_cast<std::size_t>(k)] = state.Calibration->GyroScale[k] * arc.Remainder(k, i);
    return true;
}
