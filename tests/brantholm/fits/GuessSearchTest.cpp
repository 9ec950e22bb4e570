// The initial-guess search against a plain walk of the grid in order: the
// same pick, angle and spread, bit for bit, over many random intervals.
#include "brantholm/core/fit/Guesssearch.h"

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <ostream>
#include <random>
#include <string>

namespace {

// The plain search: every axis in grid order, a strictly smaller spread wins.
TGuessPick PlainSearch(const TGuessGrid &grid, const TGuessChannels &ch, bool r4)
{
    TGuessPick pick;
    for (std::size_t i = 0; i < grid.Count; ++i) {
        const double u[3] = {grid.X[i], grid.Y[i], grid.Z[i]};
        double spread = 0;
        double m = 0;
        if (r4) {
            double imp[3];
            for (int k = 0; k < 3; ++k) {
                const double *c = ch.Cosines[k];
                const double pr = u[0] * c[0] + u[1] * c[1] + u[2] * c[2];
                imp[k] = ch.Residual[k] / (pr * ch.Scale[k]);
            }
            m = (imp[0] + imp[1] + imp[2]) * (1.0 / 3);
            spread =
                std::sqrt((imp[0] - m) * (imp[0] - m) + (imp[1] - m) * (imp[1] - m) + (imp[2] - m) * (imp[2] - m));
        } else {
            double w[GUESS_MAX_CHANNELS];
            double imp[GUESS_MAX_CHANNELS];
            bool used[GUESS_MAX_CHANNELS] = {};
            int count = 0;
            double sw = 0;
            double swi = 0;
            for (int k = 0; k < ch.Count; ++k) {
                if (ch.Excluded[k] != 0)
                    continue;
                const double *c = ch.Cosines[k];
                const double pr = u[0] * c[0] + u[1] * c[1] + u[2] * c[2];
                if (std::fabs(pr) < ch.Threshold)
                    continue;
                used[k] = true;
                ++count;
                w[k] = pr * pr;
                imp[k] = ch.Residual[k] / (pr * ch.Scale[k]);
                sw += w[k];
                swi += w[k] * imp[k];
            }
            if (count == 0)
                continue;
            m = swi / sw;
            for (int k = 0; k < ch.SpreadCount; ++k)
                if (used[k])
                    spread += w[k] * (imp[k] - m) * (imp[k] - m);
            spread /= count;
        }
        if (spread < pick.Spread) {
            pick.Found = true;
            pick.Spread = spread;
            pick.Angle = m;
            for (int k = 0; k < 3; ++k)
                pick.Axis[k] = u[k];
        }
    }
    return pick;
}

std::uint64_t Bits(double v)
{
    return std::bit_cast<std::uint64_t>(v);
}

struct Case {
    const char *name;
    int channels;         // 3 (R4), 6 (R7/R8), 7 (R9)
    double step;          // grid step
    double threshold;     // R7 to R9
    double excludeChance; // of each R7 to R9 channel
    bool zhSpread;        // R9: channel 6 in the spread
    double zeroScaleChance;
    double alignedChance; // of a channel's sensitive axis being a tool axis exactly
    int intervals;
};

void PrintTo(const Case &c, std::ostream *os)
{
    *os << c.name;
}

class GuessSearchTest : public testing::TestWithParam<Case> {};

TEST_P(GuessSearchTest, PicksAsThePlainSearch)
{
    const Case &c = GetParam();
    const bool r4 = c.channels == 3;
    const auto grid = GuessGridOf(c.step, !r4);
    std::mt19937_64 random(Bits(c.step) ^ static_cast<unsigned>(c.channels * 977 + c.intervals));
    std::uniform_real_distribution<double> unit(-1, 1);
    std::uniform_real_distribution<double> chance(0, 1);
    auto randomUnit = [&] {
        double v[3];
        double length = 0;
        do {
            for (double &x : v)
                x = unit(random);
            length = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
        } while (length < 0.1 || length > 1);
        return std::array<double, 3>{v[0] / length, v[1] / length, v[2] / length};
    };
    int found = 0;
    for (int n = 0; n < c.intervals; ++n) {
        TGuessChannels ch;
        ch.Count = c.channels;
        ch.SpreadCount = c.channels == 7 && !c.zhSpread ? 6 : c.channels;
        ch.Threshold = c.threshold;
        // A rotation from nothing through tiny to large; the residuals are
        // what the channels see of it, in their scales, with noise.
        const auto axis = randomUnit();
        const double kind = chance(random);
        const double angle = kind < 0.1 ? 0 : kind < 0.25 ? 1e-9 * unit(random) : 2 * unit(random);
        const double noise = chance(random) < 0.5 ? 0 : std::pow(10.0, -8 + 6 * chance(random));
        for (int k = 0; k < c.channels; ++k) {
            const auto direction = randomUnit();
            const double length = 1 + 0.01 * unit(random); // calibration-like: nearly unit cosines
            const bool aligned = chance(random) < c.alignedChance;
            for (int i = 0; i < 3; ++i)
                ch.Cosines[k][i] = aligned ? (i == k % 3 ? 1.0 : 0.0) : direction[static_cast<std::size_t>(i)] * length;
            ch.Scale[k] = chance(random) < c.zeroScaleChance ? 0 : std::pow(10.0, -4 + 4 * chance(random));
            const double seen = axis[0] * ch.Cosines[k][0] + axis[1] * ch.Cosines[k][1] + axis[2] * ch.Cosines[k][2];
            ch.Residual[k] = angle * seen * ch.Scale[k] + (angle == 0 ? 0 : noise * unit(random));
            ch.Excluded[k] = !r4 && chance(random) < c.excludeChance ? 1 : 0;
        }
        const TGuessPick expected = PlainSearch(*grid, ch, r4);
        const TGuessPick got = r4 ? GuessSearchR4(*grid, ch) : GuessSearchR7R9(*grid, ch);
        found += expected.Found;
        SCOPED_TRACE("interval " + std::to_string(n) + ", angle " + std::to_string(angle));
        ASSERT_EQ(got.Found, expected.Found);
        EXPECT_EQ(Bits(got.Spread), Bits(expected.Spread));
        EXPECT_EQ(Bits(got.Angle), Bits(expected.Angle));
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(Bits(got.Axis[i]), Bits(expected.Axis[i])) << i;
    }
    EXPECT_GT(found, 0);
}

// Default step and threshold, a coarse grid for many intervals, thresholds of
// 0 (every projection used, even 0 where a channel's axis is a tool axis and
// the grid's z is 0) and high (axes seen by one channel only:
// spreads of 0 everywhere, the first in grid order must win), channels left
// out, and zero scales.
INSTANTIATE_TEST_SUITE_P(
    Intervals, GuessSearchTest,
    testing::Values(Case{"R4", 3, 0.025, 0, 0, false, 0, 0, 12}, Case{"R4Coarse", 3, 0.1, 0, 0, false, 0, 0, 300},
                    Case{"R4ZeroScale", 3, 0.1, 0, 0, false, 0.3, 0, 60},
                    Case{"R7", 6, 0.025, 0.03489949670250097, 0, false, 0, 0, 12},
                    Case{"R7Coarse", 6, 0.1, 0.03489949670250097, 0.15, false, 0, 0, 300},
                    Case{"R7ThresholdZero", 6, 0.1, 0, 0.15, false, 0, 0.3, 100},
                    Case{"R7HighThreshold", 6, 0.1, 0.8, 0.3, false, 0, 0.3, 100},
                    Case{"R7ZeroScale", 6, 0.1, 0.03489949670250097, 0.1, false, 0.2, 0, 60},
                    Case{"R9", 7, 0.025, 0.03489949670250097, 0, false, 0, 0, 12},
                    Case{"R9Zh", 7, 0.025, 0.03489949670250097, 0.2, true, 0, 0, 12},
                    Case{"R9Coarse", 7, 0.1, 0.03489949670250097, 0.15, false, 0, 0, 300},
                    Case{"R9ZhCoarse", 7, 0.1, 0.03489949670250097, 0.15, true, 0, 0, 300},
                    Case{"R9ThresholdZero", 7, 0.1, 0, 0.1, true, 0, 0.3, 100},
                    Case{"R9HighThreshold", 7, 0.1, 0.8, 0.3, false, 0, 0.3, 100},
                    Case{"R9ZeroScale", 7, 0.1, 0.03489949670250097, 0.1, true, 0.2, 0, 60}),
    [](const testing::TestParamInfo<Case> &param) { return std::string(param.param.name); });

} // namespace
