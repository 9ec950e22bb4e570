#include "brantholm/core/fit/SimplexRestart.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int MAX_RESTARTS = 200;
// Costs this small leave every parameter far closer than any reading resolves.
constexpr double NEGLIGIBLE_COST = 1e-150;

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

SimplexRestartResult RestartFromBest(Simplex &simplex, CostFunctionRef cost, std::span<const double> offsets,
                                     double ftol, uint16_t iterationCap, bool &failed)
{
    const int n = simplex.Dimensions();
    const auto size = static_cast<std::size_t>(n);
    SimplexRestartResult result;
    SwapRows(simplex, BestRow(simplex), n);
    double best = simplex.Cost(n);
    double saved[NELDER_MEAD_MAX_DIMENSIONS];
    // The scale of each element: the largest offset any row gives it.
    double scale[NELDER_MEAD_MAX_DIMENSIONS] = {};
    for (std::size_t r = 0; r < size; ++r)
        for (std::size_t e = 0; e < size; ++e)
            scale[e] = std::max(scale[e], std::fabs(offsets[r * size + e]));
    double sign = 1.0;
    while (!failed && best > NEGLIGIBLE_COST && result.Restarts < MAX_RESTARTS) {
        const std::span<double> bestRow = simplex.Row(n);
        std::copy(bestRow.begin(), bestRow.end(), saved);
        const double unit = best;
        auto relative = [&cost, unit](const double *p) { return cost(p) / unit; };
        for (int r = 0; r < n; ++r) {
            const std::span<double> row = simplex.Row(r);
            for (std::size_t e = 0; e < size; ++e)
                row[e] = saved[e] + sign * offsets[static_cast<std::size_t>(r) * size + e];
            simplex.Cost(r) = relative(row.data());
        }
        simplex.Cost(n) = 1.0;
        NelderMeadMinimise(simplex, ftol, relative, iterationCap, false);
        ++result.Restarts;
        sign = -sign;
        for (int r = 0; r <= n; ++r)
            simplex.Cost(r) *= unit;
        if (failed) {
            const std::span<double> row = simplex.Row(n);
            std::copy(saved, saved + n, row.begin());
            simplex.Cost(n) = best;
            failed = false;
            break;
        }
        SwapRows(simplex, BestRow(simplex), n);
        const double now = simplex.Cost(n);
        if (!(now < best)) {
            // No better vertex: the one from before the restart stays.
            const std::span<double> row = simplex.Row(n);
            std::copy(saved, saved + n, row.begin());
            simplex.Cost(n) = best;
            break;
        }
        bool moved = false;
        for (std::size_t e = 0; e < size; ++e)
            moved = moved || std::fabs(simplex.Row(n)[e] - saved[e]) > 1e-13 * scale[e];
        const bool progress = now < best * (1 - 1e-6);
        best = now;
        if (!progress || !moved)
            break;
    }
    SwapRows(simplex, n, 0);
    result.Cost = simplex.Cost(0);
    return result;
}
