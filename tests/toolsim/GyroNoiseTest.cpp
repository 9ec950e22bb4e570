// The gyro sensors' noise: white rate noise with the design's figure over a
// 0.1-s reading, scaled as white noise for every other span, one process per
// sensor that every sampling of it reads alike.
#include "toolsim/survey/GyroNoise.h"

#include <cmath>
#include <gtest/gtest.h>
#include <vector>

using toolsim::GyroNoise;

namespace {

constexpr double kRateNoise = 1e-4; // rad/s over 0.1 s
constexpr double kOrigin = 1000; // s; times near it keep their spans exact to 1e-13 s

double Deviation(const std::vector<double> &values)
{
    double sum = 0, squares = 0;
    for (double v : values) {
        sum += v;
        squares += v * v;
    }
    const double mean = sum / double(values.size());
    return std::sqrt(squares / double(values.size()) - mean * mean);
}

} // namespace

TEST(GyroNoise, ReadingsOverAnySpanHaveTheNoiseOfWhiteNoise)
{
    // Spans from an R9's 480 Hz to a still block of 5 s: the deviation is
    // the 0.1-s figure times sqrt(0.1 s / span), within the sampling error
    // of 4000 readings (about 1.1 %), and neighbouring readings are
    // uncorrelated.
    const GyroNoise noise(7, kRateNoise, kOrigin);
    for (const double span : {1.0 / 480, 0.025, 0.1, 207.0 / 4096, 0.5, 5.0}) {
        std::vector<double> readings;
        double lagged = 0, squares = 0;
        for (int i = 0; i < 4000; ++i) {
            const double t = kOrigin + 100 + i * span;
            readings.push_back(noise.Mean(2, t, t + span));
            if (i > 0)
                lagged += readings[size_t(i)] * readings[size_t(i) - 1];
            squares += readings.back() * readings.back();
        }
        const double expected = kRateNoise * std::sqrt(0.1 / span);
        EXPECT_NEAR(Deviation(readings), expected, 0.05 * expected) << "span " << span;
        EXPECT_LT(std::fabs(lagged / squares), 0.06) << "span " << span;
    }
}

TEST(GyroNoise, EverySamplingOfASensorReadsTheSameNoise)
{
    // Ten readings at 100 Hz, four quarter readings of an R7/R8 Z channel or
    // R4 readings of 207/4096 s add up to the reading over their whole span;
    // a second process with the same seed gives the same values whatever was
    // read before, and every sensor has noise of its own.
    const GyroNoise noise(7, kRateNoise, kOrigin);
    const GyroNoise again(7, kRateNoise, kOrigin);
    for (int block = 0; block < 50; ++block) {
        const double t = kOrigin + 30 + 0.1 * block;
        double hundred = 0, quarters = 0;
        for (int i = 0; i < 10; ++i)
            hundred += noise.Mean(0, t + 0.01 * i, t + 0.01 * (i + 1)) / 10;
        for (int i = 0; i < 4; ++i)
            quarters += noise.Mean(0, t + 0.025 * i, t + 0.025 * (i + 1)) / 4;
        const double whole = again.Mean(0, t, t + 0.1);
        EXPECT_NEAR(hundred, whole, 1e-6 * kRateNoise);
        EXPECT_NEAR(quarters, whole, 1e-6 * kRateNoise);
    }
    double r4 = 0;
    const double dt = 207.0 / 4096;
    for (int i = 0; i < 10; ++i)
        r4 += noise.Mean(3, kOrigin + 50 + i * dt, kOrigin + 50 + (i + 1) * dt) / 10;
    EXPECT_NEAR(r4, again.Mean(3, kOrigin + 50, kOrigin + 50 + 10 * dt), 1e-6 * kRateNoise);

    std::vector<double> products, a, b;
    for (int i = 0; i < 4000; ++i) {
        const double t = kOrigin + 200 + 0.1 * i;
        a.push_back(noise.Mean(1, t, t + 0.1));
        b.push_back(noise.Mean(4, t, t + 0.1));
    }
    double cross = 0;
    for (size_t i = 0; i < a.size(); ++i)
        cross += a[i] * b[i];
    EXPECT_LT(std::fabs(cross / double(a.size())) / (Deviation(a) * Deviation(b)), 0.06);
    EXPECT_NE(GyroNoise(8, kRateNoise, kOrigin).Mean(1, kOrigin + 200, kOrigin + 200.1), a[0]);
}
