// The minimiser runs tens of thousands of cost evaluations per interval: it
// must not allocate. This test program counts every operator new while a
// minimisation runs.
#include "brantholm/core/fit/NelderMead.h"
#include "brantholm/core/data/NumericalKit.h"
#include "support/AllocationCounter.h"

#include <gtest/gtest.h>

namespace {

double RotationCost(const double *p)
{
    Quaternion q;
    QuatFromRotationVector(std::span<const double, 3>(p, 3), q);
    const Vector3 g = QuatRotate(q, Vector3{0.0, 0.0, 1.0}, true);
    return (g[0] - 0.2) * (g[0] - 0.2) + (g[1] - 0.1) * (g[1] - 0.1) + p[3] * p[3];
}

} // namespace

TEST(NelderMead, RunsWithoutAllocating)
{
    Simplex s(4);
    for (int i = 0; i <= 4; ++i)
        if (i > 0)
            s.Row(i)[i - 1] = 0.3;
    s.EvaluateAll(RotationCost);
    int evaluations = 0;
    auto counted = [&](const double *p) {
        ++evaluations;
        return RotationCost(p);
    };
    testing_support::StartCountingAllocations();
    const NelderMeadResult r = NelderMeadMinimise(s, 1e-15, counted, 5000, true);
    const int allocations = testing_support::StopCountingAllocations();
    EXPECT_GT(r.Evaluations, 100);
    EXPECT_EQ(r.Evaluations, evaluations);
    EXPECT_EQ(allocations, 0);
}
