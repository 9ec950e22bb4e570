#include "brantholm/core/fit/NelderMead.h"

#include <cmath>
#include <gtest/gtest.h>
#include <stdexcept>

namespace {

int Calls = 0;

double Rosenbrock(const double *p)
{
    ++Calls;
    const double a = 1.0 - p[0];
    const double b = p[1] - p[0] * p[0];
    return a * a + 100.0 * b * b;
}

// Rows: start, start + step along each axis.
Simplex StartAt(std::initializer_list<double> start, double step, CostFunctionRef cost)
{
    Simplex s(static_cast<int>(start.size()));
    for (int i = 0; i <= s.Dimensions(); ++i) {
        std::copy(start.begin(), start.end(), s.Row(i).begin());
        if (i > 0)
            s.Row(i)[i - 1] += step;
    }
    s.EvaluateAll(cost);
    return s;
}

} // namespace

TEST(NelderMead, FindsTheRosenbrockMinimum)
{
    Simplex s = StartAt({-1.2, 1.0}, 0.5, Rosenbrock);
    Calls = 0;
    const NelderMeadResult r = NelderMeadMinimise(s, 1e-14, Rosenbrock, 0, true);
    EXPECT_TRUE(r.Converged);
    EXPECT_NEAR(s.Row(0)[0], 1.0, 1e-5);
    EXPECT_NEAR(s.Row(0)[1], 1.0, 1e-5);
    EXPECT_LT(s.Cost(0), 1e-14);
    EXPECT_EQ(r.BestIndex, 0);
    EXPECT_EQ(r.BestCost, s.Cost(0));
    EXPECT_LE(r.WorstCost, 1e-14);
    for (int i = 0; i <= 2; ++i)
        EXPECT_LE(s.Cost(i), r.WorstCost);
    EXPECT_EQ(r.Evaluations, Calls); // every evaluation is counted
    // The costs held are the costs of the rows.
    for (int i = 0; i <= 2; ++i)
        EXPECT_DOUBLE_EQ(s.Cost(i), Rosenbrock(s.Row(i).data()));
}

TEST(NelderMead, RelativeRuleInSixDimensionsWithACallableObject)
{
    // A shifted quadratic bowl, cost held by a lambda with state.
    const double centre[6] = {0.5, -1.0, 2.0, 0.0, 3.0, -0.25};
    int evaluations = 0;
    auto bowl = [&](const double *p) {
        ++evaluations;
        double sum = 1.0; // minimum 1: the relative rule can converge
        for (int j = 0; j < 6; ++j)
            sum += (j + 1) * (p[j] - centre[j]) * (p[j] - centre[j]);
        return sum;
    };
    Simplex s = StartAt({0, 0, 0, 0, 0, 0}, 1.0, bowl);
    evaluations = 0;
    const NelderMeadResult r = NelderMeadMinimise(s, 1e-12, bowl, 0, false);
    EXPECT_TRUE(r.Converged);
    EXPECT_EQ(r.Evaluations, evaluations);
    for (int j = 0; j < 6; ++j)
        EXPECT_NEAR(s.Row(0)[j], centre[j], 1e-4) << j;
}

TEST(NelderMead, AbsoluteRuleStopsAtOnceWithBestInRowZero)
{
    Simplex s(2);
    const double rows[3][2] = {{1, 1}, {2, 2}, {3, 3}};
    const double costs[3] = {5e-11, 2e-11, 8e-11};
    for (int i = 0; i < 3; ++i) {
        std::copy(rows[i], rows[i] + 2, s.Row(i).begin());
        s.Cost(i) = costs[i];
    }
    Calls = 0;
    const NelderMeadResult r = NelderMeadMinimise(s, 1e-10, Rosenbrock, 0, true);
    EXPECT_TRUE(r.Converged);
    EXPECT_EQ(Calls, 0);
    EXPECT_EQ(r.Evaluations, 0);
    EXPECT_EQ(s.Cost(0), 2e-11);
    EXPECT_EQ(s.Row(0)[0], 2.0);
    EXPECT_EQ(s.Cost(1), 5e-11);
    EXPECT_EQ(s.Row(1)[0], 1.0);
    EXPECT_EQ(r.BestCost, 2e-11);
    EXPECT_EQ(r.WorstCost, 8e-11);
}

TEST(NelderMead, WorstCostFollowsTheSwapOfRowZero)
{
    // The worst vertex is row 0 and moves to the best vertex's row.
    Simplex s(2);
    const double costs[3] = {9e-11, 2e-11, 8e-11};
    for (int i = 0; i < 3; ++i) {
        s.Row(i)[0] = i;
        s.Cost(i) = costs[i];
    }
    const NelderMeadResult r = NelderMeadMinimise(s, 1e-10, Rosenbrock, 0, true);
    EXPECT_EQ(r.WorstCost, 9e-11);
    EXPECT_EQ(r.BestCost, 2e-11);
    EXPECT_EQ(s.Row(0)[0], 1.0);
    EXPECT_EQ(s.Row(1)[0], 0.0);
}

TEST(NelderMead, IterationCapLimitsReflections)
{
    // Cap 1: the first ranking only, no evaluation and no swap.
    Simplex s = StartAt({-1.2, 1.0}, 0.5, Rosenbrock);
    const Simplex before = s;
    NelderMeadResult r = NelderMeadMinimise(s, 1e-14, Rosenbrock, 1, true);
    EXPECT_FALSE(r.Converged);
    EXPECT_EQ(r.Evaluations, 0);
    for (int i = 0; i <= 2; ++i) {
        EXPECT_EQ(s.Cost(i), before.Cost(i));
        EXPECT_EQ(s.Row(i)[0], before.Row(i)[0]);
    }
    EXPECT_EQ(r.BestCost, s.Cost(r.BestIndex));

    // Cap N: N - 1 reflection steps of one to ndim + 2 evaluations each.
    for (uint16_t cap : {2, 10, 50}) {
        Simplex t = StartAt({-1.2, 1.0}, 0.5, Rosenbrock);
        r = NelderMeadMinimise(t, 1e-14, Rosenbrock, cap, true);
        EXPECT_FALSE(r.Converged);
        EXPECT_GE(r.Evaluations, cap - 1) << cap;
        EXPECT_LE(r.Evaluations, 4 * (cap - 1)) << cap;
        EXPECT_EQ(r.BestCost, t.Cost(r.BestIndex));
    }
    // A cap that the search does not reach changes nothing.
    Simplex u = StartAt({-1.2, 1.0}, 0.5, Rosenbrock);
    EXPECT_TRUE(NelderMeadMinimise(u, 1e-14, Rosenbrock, 65535, true).Converged);
}

TEST(NelderMead, SizeStopEndsAFlatSearchOnceTheSimplexIsSmall)
{
    // An eighth-power bowl searched with no cost rule at all (tolerance 0):
    // alone it runs to the cap. The size rule stops once every vertex is
    // within tolerance * scale of the best, per element.
    const double centre[3] = {0.3, -0.2, 0.1};
    int evaluations = 0;
    auto flat = [&](const double *p) {
        ++evaluations;
        double sum = 0.0;
        for (int j = 0; j < 3; ++j)
            sum += (p[j] - centre[j]) * (p[j] - centre[j]);
        return std::pow(sum, 4);
    };
    const double scale[3] = {1.0, 1.0, 0.0}; // element 2 is not looked at
    NelderMeadOptions small;
    small.SizeScale = scale;
    small.SizeTolerance = 1e-6;
    Simplex s = StartAt({0, 0, 0}, 1.0, flat);
    evaluations = 0;
    const NelderMeadResult r = NelderMeadMinimise(s, 0.0, flat, 60000, false, small);
    EXPECT_TRUE(r.Converged);
    EXPECT_EQ(r.BestIndex, 0);
    EXPECT_EQ(r.Evaluations, evaluations);
    for (int i = 1; i <= 3; ++i)
        for (int j = 0; j < 2; ++j)
            EXPECT_LE(std::fabs(s.Row(i)[j] - s.Row(0)[j]), 1e-6) << i << ' ' << j;
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(s.Row(0)[j], centre[j], 1e-3) << j;

    Simplex t = StartAt({0, 0, 0}, 1.0, flat);
    evaluations = 0;
    const NelderMeadResult capped = NelderMeadMinimise(t, 0.0, flat, 5000, false);
    EXPECT_FALSE(capped.Converged);
    EXPECT_GT(capped.Evaluations, r.Evaluations);

    // Steps that follow the dimension reach the same minimum.
    NelderMeadOptions stepped = small;
    stepped.DimensionSteps = true;
    Simplex u = StartAt({0, 0, 0}, 1.0, flat);
    EXPECT_TRUE(NelderMeadMinimise(u, 0.0, flat, 60000, false, stepped).Converged);
    for (int j = 0; j < 3; ++j)
        EXPECT_NEAR(u.Row(0)[j], centre[j], 1e-3) << j;

    const double wrongLength[2] = {1.0, 1.0};
    NelderMeadOptions wrong;
    wrong.SizeScale = wrongLength;
    wrong.SizeTolerance = 1e-6;
    EXPECT_THROW(NelderMeadMinimise(t, 1e-10, flat, 10, false, wrong), std::invalid_argument);
}

TEST(NelderMead, SimplexDimensionsAndRows)
{
    EXPECT_THROW(Simplex(0), std::invalid_argument);
    EXPECT_THROW(Simplex(31), std::invalid_argument);
    Simplex s(30);
    EXPECT_EQ(s.Row(30).size(), 30u);
    EXPECT_THROW(s.Row(31), std::out_of_range);
    EXPECT_THROW(s.Cost(-1), std::out_of_range);
    // Rows are contiguous, one after another.
    EXPECT_EQ(s.Row(1).data(), s.Row(0).data() + 30);
}
