#include "brantholm/core/fit/SimplexRestart.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

constexpr int MAX_RESTARTS = 50;
// A cost this small leaves the rotation within about 1e-6 rad of the
// minimum with the default weights (every term is a power of 4 or more of
// its quantity), far below what the readings resolve.
constexpr double NEGLIGIBLE_COST = 1e-40;
// A restart makes progress when it lowers the cost by at least this fraction
// and moves the best vertex, in some element, by more than MIN_MOVE times the
// size of that element's start rows. Near the minimum the costs are rounding
// noise (the terms are high powers of small quantities) and keep falling
// while the vertex stays put: a move of 1e-6 of the start rows is at most a
// few 1e-7 rad of the turn (its start rows reach about half a radian), far
// below what the readings resolve.
constexpr double MIN_PROGRESS = 1e-3;
constexpr double MIN_MOVE = 1e-6;
// Each restart's minimisation also stops once every vertex lies within this
// fraction of the start rows of the best one, well inside MIN_MOVE.
constexpr double SIZE_TOLERANCE = 1e-7;
// A restart that finds nothing better is tried again with start rows this
// much smaller, at most this many times in a row: a simplex as wide as the
// first pass's can collapse onto the best vertex of a narrow valley.
constexpr double STEP_REDUCTION = 0.01;
constexpr int MAX_REDUCTIONS = 3;
// After progress the next restart's start rows are this many times the move
// the last one made (within MIN_FOLLOW_STEP and the full rows): a simplex
// much wider than the distance left only has to shrink again.
constexpr double STEP_FOLLOW = 10;
constexpr double MIN_FOLLOW_STEP = 1e-3;

int BestRow(const Simplex &simplex)
{
    int best = 0;
    for (int r = 1; r <= simplex.Dimensions(); ++r)
        if (simplex.Cost(r) < simplex.Cost(best))
            best = r;
    return best;
}

void SwapRows(Simplex &simplex, int a, int b)
{
    if (a == b)
        return;
    std::swap_ranges(simplex.Row(a).begin(), simplex.Row(a).end(), simplex.Row(b).begin());
    std::swap(simplex.Cost(a), simplex.Cost(b));
}

} // namespace

SimplexRestartResult RestartFromBest(Simplex &simplex, CostFunctionRef cost, const SimplexRestartRules &rules,
                                     bool &failed)
{
    const std::span<const double> offsets = rules.Offsets;
    const int n = simplex.Dimensions();
    const auto size = static_cast<std::size_t>(n);
    SimplexRestartResult result;
    SwapRows(simplex, BestRow(simplex), n);
    double best = simplex.Cost(n);
    double saved[NELDER_MEAD_MAX_DIMENSIONS];
    double reach[NELDER_MEAD_MAX_DIMENSIONS] = {}; // per element, the largest start-row offset
    for (int r = 0; r < n; ++r)
        for (std::size_t e = 0; e < size; ++e)
            reach[e] = std::max(reach[e], std::fabs(offsets[static_cast<std::size_t>(r) * size + e]));
    double sign = 1.0;
    double step = 1.0;
    int reductions = 0;
    while (best > NEGLIGIBLE_COST && result.Restarts < MAX_RESTARTS) {
        const std::span<double> bestRow = simplex.Row(n);
        std::copy(bestRow.begin(), bestRow.end(), saved);
        const double unit = best;
        auto relative = [&cost, unit](const double *p) { return cost(p) / unit; };
        for (int r = 0; r < n; ++r) {
            const std::span<double> row = simplex.Row(r);
            for (std::size_t e = 0; e < size; ++e)
                row[e] = saved[e] + sign * step * offsets[static_cast<std::size_t>(r) * size + e];
            simplex.Cost(r) = relative(row.data());
        }
        simplex.Cost(n) = 1.0;
        NelderMeadOptions options;
        options.SizeScale = std::span<const double>(reach, size);
        options.SizeTolerance = SIZE_TOLERANCE;
        options.DimensionSteps = rules.DimensionSteps;
        NelderMeadMinimise(simplex, rules.Ftol, relative, rules.IterationCap, false, options);
        ++result.Restarts;
        sign = -sign;
        for (int r = 0; r <= n; ++r)
            simplex.Cost(r) *= unit;
        // A trial point whose evaluation failed cost FIT_FAILED_COST and was
        // never kept; the vertices left are sound.
        failed = false;
        SwapRows(simplex, BestRow(simplex), n);
        const double now = simplex.Cost(n);
        bool moved = false;
        double reached = 0.0; // the largest move, in start rows
        const std::size_t watchedSize = rules.Watched > 0 ? static_cast<std::size_t>(rules.Watched) : size;
        for (std::size_t e = 0; e < size; ++e) {
            const double move = std::fabs(simplex.Row(n)[e] - saved[e]);
            if (e < watchedSize && move > MIN_MOVE * reach[e])
                moved = true;
            if (reach[e] > 0)
                reached = std::max(reached, move / reach[e]);
        }
        if (!(now < best)) {
            // Nothing better: the vertex from before the restart stays.
            const std::span<double> row = simplex.Row(n);
            std::copy(saved, saved + n, row.begin());
            simplex.Cost(n) = best;
        }
        const bool progress = moved && now < best * (1 - MIN_PROGRESS);
        best = std::min(best, now);
        if (progress) {
            reductions = 0;
            step = std::clamp(STEP_FOLLOW * reached, MIN_FOLLOW_STEP, 1.0);
        } else {
            if (++reductions > MAX_REDUCTIONS)
                break;
            step *= STEP_REDUCTION;
        }
    }
    SwapRows(simplex, n, 0);
    result.Cost = simplex.Cost(0);
    return result;
}

SimplexRestartResult RestartFromStraightDrift(Simplex &simplex, CostFunctionRef cost, const SimplexRestartRules &rules,
                                              int first, int count, bool &failed)
{
    if (count <= 0)
        return RestartFromBest(simplex, cost, rules, failed);
    const int n = simplex.Dimensions();
    const auto size = static_cast<std::size_t>(n);
    double straight[NELDER_MEAD_MAX_DIMENSIONS * NELDER_MEAD_MAX_DIMENSIONS];
    std::copy(rules.Offsets.begin(), rules.Offsets.end(), straight);
    double start[NELDER_MEAD_MAX_DIMENSIONS];
    const std::span<const double> best = std::as_const(simplex).Row(BestRow(simplex));
    std::copy(best.begin(), best.end(), start);
    for (int e = first; e < first + count; ++e) {
        start[e] = 0;
        for (int r = 0; r < n; ++r)
            straight[static_cast<std::size_t>(r) * size + static_cast<std::size_t>(e)] = 0;
    }
    const double startCost = cost(start);
    if (failed) {
        // No straight drift to start from: the curves stay as they are.
        failed = false;
        return RestartFromBest(simplex, cost, rules, failed);
    }
    for (int r = 0; r <= n; ++r) {
        const std::span<double> row = simplex.Row(r);
        std::copy(start, start + n, row.begin());
        simplex.Cost(r) = startCost;
    }
    SimplexRestartRules straightRules = rules;
    straightRules.Offsets = std::span<const double>(straight, rules.Offsets.size());
    SimplexRestartResult result = RestartFromBest(simplex, cost, straightRules, failed);
    const SimplexRestartResult curved = RestartFromBest(simplex, cost, rules, failed);
    result.Restarts += curved.Restarts;
    result.Cost = curved.Cost;
    return result;
}
