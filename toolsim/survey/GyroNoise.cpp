/*
 * Gives each gyro sensor a rate noise that is the increment of a Brownian walk over the reading's
 * span, scaled by scale_ and divided by the span's length. Walk finds the finest cell holding t
 * and reads it linearly. It calls Refine only when that cell changes. Refine rebuilds levels from
 * the top down, each span's ends coming from its parent's ends plus a keyed normal draw. The
 * mutable caches cache_ and last_ let the const methods reuse spans and the previous end value.
 * Levels holds the per-level constants.
 */
#include "toolsim/survey/GyroNoise.h"

#include "toolsim/survey/Random.h"
#include "toolsim/survey/SensorModel.h"

#include <algorithm>
#include <cmath>

namespace toolsim {

namespace {

constexpr int kTopExponent = 22; // the longest span, 2^22 s (48 days)

// A standard normal fixed by the key's fields.
double Draw(uint64_t seed, int sensor, int level, int64_t index)
{
    // The sensor fills bits 58 to 63, the level bits 50 upwards, and the index its low 50 bits, so
    // negative indices wrap, e.g. -1 becomes 2^50 - 1.
    const uint64_t key = seed ^ (uint64_t(sensor) << 58) ^ (uint64_t(level) << 50) ^
                         (uint64_t(index) & ((uint64_t(1) << 50) - 1));
    return Random(key).Normal();
}

} // namespace

GyroNoise::GyroNoise(uint64_t seed, double rateNoise, double origin)
    : seed_(Random(seed ^ 0x6A09E667F3BCC908ull).Next())
    , scale_(rateNoise * std::sqrt(kGyroNoiseSeconds))
    , origin_(origin)
{
}

double GyroNoise::Mean(int sensor, double t0, double t1) const
{
    Point &last = last_[size_t(sensor)];
    // A reading that starts where the previous one ended reuses that walk value, so consecutive
    // increments add up exactly; the initial NaN time never matches.
    const double start = t0 == last.t ? last.walk : Walk(sensor, t0 - origin_);
    last = {t1, Walk(sensor, t1 - origin_)};
    return scale_ * (last.walk - start) / (t1 - t0);
}

const std::array<std::array<double, 2>, GyroNoise::kLevels> &GyroNoise::Levels()
{
    static const auto table = [] {
        std::array<std::array<double, 2>, kLevels> levels {};
        // Level l has spans of 2^(22-l) s, so column 0 holds cells per second. Column 1 is the
        // sqrt of a quarter of the parent's length 2^(23-l): level 1 gives 1024.
        for (int level = 0; level < kLevels; ++level)
            levels[size_t(level)] = {std::ldexp(1.0, level - kTopExponent),
                                     std::sqrt(std::ldexp(1.0, kTopExponent - level) / 2)};
        return levels;
    }();
    return table;
}

double GyroNoise::Walk(int sensor, double t) const
{
    const auto &levels = Levels();
    const double top = std::ldexp(1.0, kTopExponent);
    // Keeps the level-0 index at -1 or 0.
    t = std::clamp(t, -top, top * (1 - 1e-12)); // the two top spans around the origin
    std::array<Span, kLevels> &spans = cache_[size_t(sensor)];
    const double cellsPerSecond = levels.back()[0];
    // A fresh cache holds INT64_MIN, so the first call always refines.
    if (spans.back().index != int64_t(std::floor(t * cellsPerSecond)))
        Refine(sensor, t);
    const Span &cell = spans.back();
    const double along = t * cellsPerSecond - double(cell.index);
    return cell.left + (cell.right - cell.left) * along;
}

void GyroNoise::Refine(int sensor, double t) const
{
    const auto &levels = Levels();
    std::array<Span, kLevels> &spans = cache_[size_t(sensor)];
    for (int level = 0; level < kLevels; ++level) {
        // Each index is 2 * parent.index or 2 * parent.index + 1.
        const auto index = int64_t(std::floor(t * levels[size_t(level)][0]));
        Span &span = spans[size_t(level)];
        // An unchanged index means its ancestors are unchanged, so its ends still hold.
        if (span.index == index)
            continue;
        span.index = index;
        if (level == 0) {
            // The walk is 0 at the origin.
            const double end = std::sqrt(std::ldexp(1.0, kTopExponent)) * Draw(seed_, sensor, 0, index);
            // Span -1 covers [-2^22, 0) and span 0 covers [0, 2^22); each end has variance equal
            // to the span's length.
            span.left = index < 0 ? -end : 0.0;
            span.right = index < 0 ? 0.0 : end;
            continue;
        }
        const Span &parent = spans[size_t(level - 1)];
        const double middle =
            0.5 * (parent.left + parent.right) + levels[size_t(level)][1] * Draw(seed_, sensor, level, parent.index);
        // The even child is the left half.
        span.left = index == 2 * parent.index ? parent.left : middle;
        span.right = index == 2 * parent.index ? middle : parent.right;
    }
}

} // namespace toolsim
