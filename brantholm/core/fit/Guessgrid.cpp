#include "brantholm/core/fit/Guessgrid.h"

#include <cmath>
#include <map>
#include <mutex>
#include <utility>

namespace {

std::shared_ptr<const TGuessGrid> BuildGrid(double step, bool upperHalf)
{
    auto grid = std::make_shared<TGuessGrid>();
    for (double x = -1; x <= 1; x += step)
        for (double y = -1; y <= 1; y += step)
            for (double z = upperHalf ? 0.0 : -1.0; z <= 1; z += step) {
                const double length = std::sqrt(x * x + y * y + z * z);
                if (length < step / 2)
                    continue;
                grid->X.push_back(x / length);
                grid->Y.push_back(y / length);
                grid->Z.push_back(z / length);
            }
    grid->Count = grid->X.size();
    const std::size_t padded = (grid->Count + GUESS_GRID_BLOCK - 1) / GUESS_GRID_BLOCK * GUESS_GRID_BLOCK;
    for (std::vector<double> *axis : {&grid->X, &grid->Y, &grid->Z}) {
        axis->resize(padded, 0.0);
        axis->shrink_to_fit();
    }
    return grid;
}

} // namespace

std::shared_ptr<const TGuessGrid> GuessGridOf(double step, bool upperHalf)
{
    if (!(step > 0)) {
        static const auto none = std::make_shared<const TGuessGrid>();
        return none;
    }
    static std::mutex guard;
    static std::map<std::pair<double, bool>, std::shared_ptr<const TGuessGrid>> grids;
    const std::lock_guard lock(guard);
    std::shared_ptr<const TGuessGrid> &grid = grids[{step, upperHalf}];
    if (!grid)
        grid = BuildGrid(step, upperHalf);
    return grid;
}
