#include "brantholm/core/fit/EarthRate.h"

#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/fit/LinearSolve3.h"
#include "lib/common/NQ5Calib.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double Dot3(const double *a, const double *b)
{
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

} // namespace

bool vEstimateEarthRateResiduals(TFitState &state, int channels, const double (&rotation)[3])
{
    std::fill(std::begin(state.EarthRateResidual), std::end(state.EarthRateResidual), 0.0);
    const double theta = std::sqrt(Dot3(rotation, rotation));
    const double T = state.IntervalDuration;
    if (!(theta > 1e-6) || !(T > 0) || !state.Calibration || !state.IntervalStart || !state.IntervalEnd ||
        state.SampleTime.empty())
        return false;
    const CALIBRATION_RECORD_TYPE &cal = *state.Calibration;
    const bool r4 = state.InstrumentType == INSTRUMENT_R4;
    const double u[3] = {rotation[0] / theta, rotation[1] / theta, rotation[2] / theta};
    auto cosines = [&](int k) { return r4 ? cal.GyroCosines3[k] : cal.GyroCosines[k]; };
    auto used = [&](int k) { return r4 || state.IntervalChannelFlags[k] == 0; };
    auto offset = [&](int k, double t) {
        return state.IntervalGyroOffset[k] + state.IntervalGyroSlope[k] * t + state.IntervalGyroCurve[k] * t * t;
    };

    // The turn's progress at the middle of every shared sample: the turn
    // about its axis that the channels on the shared sample times saw so far.
    const std::size_t n = state.SampleTime.size();
    std::vector<double> progress(n);
    double total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        double step = 0;
        for (int k = 0; k < channels; ++k) {
            const TChannelSamples &c = state.Channels[k];
            if (!used(k) || !c.OwnTime.empty() || c.Value.size() != n)
                continue;
            const double weight = c.Weight.empty() ? 1.0 : c.Weight[i];
            step += Dot3(u, cosines(k)) * (c.Value[i] - weight * offset(k, state.SampleTime[i])) / cal.GyroScale[k];
        }
        progress[i] = total + step / 2;
        total += step;
    }
    if (!(std::fabs(total) > 0))
        return false;
    for (double &p : progress)
        p /= total;

    // The earth's rate in the start station's tool axes, across the turn's
    // axis, from the change of the station averages: end - start = scale x
    // c . (R^T - 1) e for every channel, R the turn.
    const Quaternion whole = QuatFromAxisAngle(u, theta);
    double normal[3][3] = {};
    double rhs[3] = {};
    int equations = 0;
    for (int k = 0; k < channels; ++k) {
        if (!used(k))
            continue;
        const double *c = cosines(k);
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
    double earth[3];
    for (int a = 0; a < 3; ++a)
        earth[a] = Dot3(normal[a], rhs);
    // (R^T - 1) e, the change the linear model spreads evenly over the interval.
    const Vector3 endEarth = QuatRotate(whole, std::span<const double, 3>(earth, 3), false);
    const double change[3] = {endEarth[0] - earth[0], endEarth[1] - earth[1], endEarth[2] - earth[2]};

    // What the linear model leaves, sample by sample: the earth's rate at the
    // sample's progress of the turn against the straight line at its time.
    auto remainder = [&](double p, double t, const double *c) {
        const Vector3 now = QuatRotate(QuatFromAxisAngle(u, p * theta), std::span<const double, 3>(earth, 3), false);
        double left[3];
        for (int a = 0; a < 3; ++a)
            left[a] = now[a] - earth[a] - t / T * change[a];
        return Dot3(c, left);
    };
    const double first = state.SampleTime.front();
    const double spacing = n > 1 ? (state.SampleTime.back() - first) / static_cast<double>(n - 1) : 1.0;
    for (int k = 0; k < channels; ++k) {
        const TChannelSamples &c = state.Channels[k];
        const double *time = state.Time(k);
        double sum = 0;
        for (std::size_t i = 0; i < c.Value.size(); ++i) {
            // A channel with readings of its own timing takes the progress of
            // the shared sample nearest to its reading.
            const std::size_t j =
                c.OwnTime.empty()
                    ? i
                    : static_cast<std::size_t>(std::clamp(std::lround((time[i] - first) / spacing), 0L,
                                                          static_cast<long>(n - 1)));
            const double weight = c.Weight.empty() ? 1.0 : c.Weight[i];
            sum += weight * remainder(progress[j], time[i], cosines(k));
        }
        state.EarthRateResidual[k] = cal.GyroScale[k] * sum;
    }
    return true;
}
