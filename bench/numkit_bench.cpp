// Speed of the numerical kit on the fits' hot path: the simplex minimiser
// (tens of thousands of cost evaluations per interval), the quaternion
// routines every cost evaluation runs, and the R9 block decode.
#include "brantholm/core/fit/NelderMead.h"
#include "brantholm/core/data/NumericalKit.h"
#include "brantholm/core/data/Shotintervalclass.h"

#include <benchmark/benchmark.h>
#include <vector>

namespace {

double Rosenbrock(const double *p)
{
    const double a = 1.0 - p[0];
    const double b = p[1] - p[0] * p[0];
    return a * a + 100.0 * b * b;
}

// A cost shaped like the R9 fit's: a rotation vector turned into a quaternion
// that rotates a gravity vector, plus seven scale terms.
double FitLikeCost(const double *p)
{
    Quaternion q;
    QuatFromRotationVector(std::span<const double, 3>(p, 3), q);
    const Vector3 g = QuatRotate(q, Vector3{0.1, 0.2, 0.97}, true);
    double cost = (g[0] - 0.3) * (g[0] - 0.3) + (g[1] + 0.1) * (g[1] + 0.1) + (g[2] - 0.94) * (g[2] - 0.94);
    for (int k = 3; k < 17; ++k)
        cost += 1e-3 * (p[k] - 1.0) * (p[k] - 1.0);
    return cost;
}

void BM_NelderMeadRosenbrock(benchmark::State &state)
{
    Simplex s(2);
    for (auto _ : state) {
        const double start[3][2] = {{-1.2, 1.0}, {-0.7, 1.0}, {-1.2, 1.5}};
        for (int i = 0; i < 3; ++i) {
            std::copy(start[i], start[i] + 2, s.Row(i).begin());
            s.Cost(i) = Rosenbrock(start[i]);
        }
        const NelderMeadResult r = NelderMeadMinimise(s, 1e-14, Rosenbrock, 0, true);
        benchmark::DoNotOptimize(r);
        state.counters["evaluations"] = r.Evaluations;
    }
}
BENCHMARK(BM_NelderMeadRosenbrock);

void BM_NelderMeadSeventeenParameters(benchmark::State &state)
{
    Simplex s(17);
    long long evaluations = 0;
    for (auto _ : state) {
        for (int i = 0; i <= 17; ++i) {
            auto row = s.Row(i);
            std::fill(row.begin(), row.end(), 0.5);
            if (i > 0)
                row[i - 1] += 0.1;
        }
        s.EvaluateAll(FitLikeCost);
        const NelderMeadResult r = NelderMeadMinimise(s, 1e-12, FitLikeCost, 2000, true);
        evaluations += r.Evaluations;
        benchmark::DoNotOptimize(r);
    }
    state.counters["evaluations/s"] = benchmark::Counter(static_cast<double>(evaluations), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_NelderMeadSeventeenParameters);

void BM_QuaternionRoundTrip(benchmark::State &state)
{
    Vector3 v = {0.01, -0.02, 0.3};
    for (auto _ : state) {
        Quaternion q;
        QuatFromRotationVector(v, q);
        const Quaternion r = QuatMultiply(q, q);
        Vector3 axis;
        const double angle = QuatToAxisAngle(r, axis);
        benchmark::DoNotOptimize(QuatRotate(QuatFromAxisAngle(axis, angle), v, false));
        v[0] += 1e-9;
    }
}
BENCHMARK(BM_QuaternionRoundTrip);

void BM_DecodeR9Block480Hz(benchmark::State &state)
{
    std::vector<uint8_t> packets(R9_MAX_SAMPLES * DATA_PACKET_SIZE);
    for (std::size_t i = 0; i < packets.size(); ++i)
        packets[i] = static_cast<uint8_t>(i * 37);
    const double statistics[R9_STATISTICS] = {};
    const uint8_t flags[7] = {};
    TShotInterval store;
    for (auto _ : state) {
        store.ClearR9();
        benchmark::DoNotOptimize(store.AddR9Record(packets, statistics, flags, false, false, 480));
    }
}
BENCHMARK(BM_DecodeR9Block480Hz);

} // namespace
