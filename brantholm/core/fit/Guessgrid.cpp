/*
 * Builds, once per step and half-sphere choice, the grid of unit candidate axes and shares it.
 * GuessGridOf looks the grid up in a cache under a mutex and builds it on a miss. BuildGrid walks
 * the grid twice with the same loops: first to count points and runs so the arrays are reserved
 * once, then to store the normalised coordinates and cut each finished z line into runs.
 */
#include "brantholm/core/fit/Guessgrid.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace {

// Cuts the z line of the axes first .. end - 1 into runs.
void AddRuns(TGuessGrid &grid, std::size_t first, std::size_t end)
{
    // AddRuns is called once per z line, so a run never crosses lines; a line of 25 points gives
    // runs of 12, 12 and 1.
    while (first < end) {
        const std::size_t count = std::min<std::size_t>(GUESS_RUN_LENGTH, end - first);
        const std::size_t middle = first + count / 2;
        double radius = 0;
        for (std::size_t i = first; i < first + count; ++i) {
            const double dx = grid.X[i] - grid.X[middle];
            const double dy = grid.Y[i] - grid.Y[middle];
            const double dz = grid.Z[i] - grid.Z[middle];
            radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
        }
        grid.Runs.push_back({static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(count), radius});
        first += count;
    }
}

// Calls point(x, y, z, length) for every point of the grid in order and
// line() after each z line.
template <class Point, class Line>
void Walk(double step, bool upperHalf, Point point, Line line)
{
    for (double x = -1; x <= 1; x += step)
        for (double y = -1; y <= 1; y += step) {
            for (double z = upperHalf ? 0.0 : -1.0; z <= 1; z += step) {
                const double length = std::sqrt(x * x + y * y + z * z);
                // Points this close to the origin are skipped before the division by length.
                if (length >= step / 2)
                    point(x, y, z, length);
            }
            line();
        }
}

// Counted first, so that the arrays are allocated once at their size.
std::shared_ptr<const TGuessGrid> BuildGrid(double step, bool upperHalf)
{
    std::size_t points = 0;
    std::size_t runs = 0;
    std::size_t inLine = 0;
    Walk(
        step, upperHalf, [&](double, double, double, double) { ++inLine; },
        [&] {
            points += inLine;
            // Rounds up per line: 25 points need (25 + 11) / 12 = 3 runs.
            runs += (inLine + GUESS_RUN_LENGTH - 1) / GUESS_RUN_LENGTH;
            inLine = 0;
        });
    auto grid = std::make_shared<TGuessGrid>();
    for (std::vector<double> *axis : {&grid->X, &grid->Y, &grid->Z})
        axis->reserve(points + 1);
    grid->Runs.reserve(runs);
    std::size_t line = 0;
    Walk(
        step, upperHalf,
        [&](double x, double y, double z, double length) {
            grid->X.push_back(x / length);
            grid->Y.push_back(y / length);
            grid->Z.push_back(z / length);
        },
        [&] {
            AddRuns(*grid, line, grid->X.size());
            line = grid->X.size();
        });
    grid->Count = grid->X.size();
    for (std::vector<double> *axis : {&grid->X, &grid->Y, &grid->Z})
        axis->push_back(0.0);
    return grid;
}

} // namespace

std::shared_ptr<const TGuessGrid> GuessGridOf(double step, bool upperHalf)
{
    // The negated test also catches a NaN step; every such step shares one empty grid and takes no
    // lock.
    if (!(step > 0)) {
        static const auto none = std::make_shared<const TGuessGrid>();
        return none;
    }
    static std::mutex guard;
    static std::map<std::pair<double, bool>, std::shared_ptr<const TGuessGrid>> grids;
    const std::lock_guard lock(guard);
    // A first request inserts an empty pointer; the build runs under the lock, so concurrent
    // callers wait and do not build it twice.
    std::shared_ptr<const TGuessGrid> &grid = grids[{step, upperHalf}];
    if (!grid)
        grid = BuildGrid(step, upperHalf);
    return grid;
}
