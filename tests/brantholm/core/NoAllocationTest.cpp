// The minimiser runs tens of thousands of cost evaluations per interval: it
// must not allocate. This test program counts every operator new while a
// minimisation runs.
#include "brantholm/core/NelderMead.h"
#include "brantholm/core/NumericalKit.h"

#include <atomic>
#include <cstdlib>
#include <gtest/gtest.h>
#include <new>

namespace {
std::atomic<bool> Counting{false};
std::atomic<int> Allocations{0};
} // namespace

void *operator new(std::size_t size)
{
    if (Counting)
        ++Allocations;
    if (void *p = std::malloc(size ? size : 1))
        return p;
    throw std::bad_alloc();
}

void operator delete(void *p) noexcept
{
    std::free(p);
}

void operator delete(void *p, std::size_t) noexcept
{
    std::free(p);
}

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
    Allocations = 0;
    Counting = true;
    const NelderMeadResult r = NelderMeadMinimise(s, 1e-15, counted, 5000, true);
    Counting = false;
    EXPECT_GT(r.Evaluations, 100);
    EXPECT_EQ(r.Evaluations, evaluations);
    EXPECT_EQ(Allocations, 0);
}
