// The gyro error floor on closed-form cases: a straight horizontal hole due
// north with the tool's x axis up, so that the vertical in tool axes is x
// throughout and every move between stations takes the same time.
#include "toolsim/survey/ErrorFloor.h"
#include "toolsim/survey/Generator.h"
#include "toolsim/survey/SensorModel.h"

#include <cmath>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

using namespace toolsim;

namespace {

constexpr double kNoise = 0.005; // deg/s over a 0.1-s reading

struct Floored {
    Plan plan;
    GyroErrorFloor floor;
};

// `stations` stations 30 m apart after the first, the sighted reference at
// the first.
Floored HorizontalNorth(const char *tool, int stations)
{
    QByteArray text = QByteArray("[survey]\n") + tool + "calibration = ideal\nspeed = 1\ngyro_noise = " +
                      QByteArray::number(kNoise) + "\n[hole N1]\ncollar = 0 0 0\n";
    for (int i = 0; i <= stations; ++i) {
        text += "station = " + QByteArray::number(30 * i) + " 90 0 0\n";
        if (i == 0)
            text += "reference = AS\n";
    }
    Floored f;
    Design design;
    QString error;
    EXPECT_TRUE(ParseDesign(text, &design, &error)) << error.toStdString();
    EXPECT_TRUE(MakePlan(design, &f.plan, &error)) << error.toStdString();
    const std::vector<GyroErrorFloor> floors = GyroErrorFloors(design, f.plan, DesignCalibration(design, f.plan));
    EXPECT_EQ(floors.size(), 1u);
    if (!floors.empty())
        f.floor = floors[0];
    return f;
}

} // namespace

TEST(ErrorFloor, HeadingWalksWithTheMovesAndTheOffsetsOfEveryStillTime)
{
    // The layout at 1 m/s: the first station's shot 10 s after the data
    // start, the reference reading at 20 s, the tool standing until 30 s; each
    // later station 45 s after the one before, the tool arriving 5 s before
    // its shot and leaving 10 s after it (a move of 30 s); the data end 15 s
    // after the last shot. R4's three skewed sensors see the vertical (tool
    // x) with heading weights (s, -s/2, -s/2), s = sqrt(2/3), whose squares
    // add up to 1: each move adds ARW^2 x its time to the heading's variance,
    // and each still time's offset error (variance ARW^2 / its length) enters
    // the moves beside it with the part of each move that the offsets'
    // straight line from its centre gives it: a move from a to b between
    // still times centred at c0 and c1 takes (b - a)(c1 - (a + b)/2)/(c1 - c0)
    // of the first offset and the rest of the second.
    const int n = 20;
    const Floored f = HorizontalNorth("generation = R4\n", n);
    const double start = f.plan.firstShotTime;
    ASSERT_EQ(f.plan.readings[1].tag, "AS");
    ASSERT_EQ(f.plan.readings[1].time - start, 20u);
    ASSERT_EQ(f.plan.readings.back().time - start, 20u + 45u * n);
    std::vector<std::pair<double, double>> still {{0, 30}}; // seconds after the data start
    for (int i = 1; i <= n; ++i)
        still.emplace_back(20 + 45 * i - 5, 20 + 45 * i + (i == n ? 15 : 10));
    const double arw2 = std::pow(kNoise * kDegree, 2) * kGyroNoiseSeconds;
    std::vector<double> weight(still.size(), 0.0);
    double walk = 0;
    for (int i = 0; i < n; ++i) {
        const double a = still[size_t(i)].second, b = still[size_t(i) + 1].first;
        const double c0 = 0.5 * (still[size_t(i)].first + a), c1 = 0.5 * (b + still[size_t(i) + 1].second);
        walk += b - a;
        weight[size_t(i)] += (b - a) * (c1 - 0.5 * (a + b)) / (c1 - c0);
        weight[size_t(i) + 1] += (b - a) * (0.5 * (a + b) - c0) / (c1 - c0);
    }
    EXPECT_DOUBLE_EQ(walk, 30.0 * n);
    double offsets = 0;
    for (size_t s = 0; s < still.size(); ++s)
        offsets += weight[s] * weight[s] / (still[s].second - still[s].first);
    const double variance = arw2 * (walk + offsets);
    EXPECT_NEAR(f.floor.bottomAzimuth, std::sqrt(variance), 1e-3 * std::sqrt(variance));
    // A station between two moves counts a whole move of offset weight
    // (15 s from each) over its 15 s of still time: 60 s of variance, twice
    // the move's own walk.
    EXPECT_DOUBLE_EQ(weight[5], 30.0);
}

TEST(ErrorFloor, BottomPositionTurnsWithTheMeanHeadingOfItsLeg)
{
    // One leg of 30 m after the reference: its heading error is half that of
    // the bottom reading, and it moves the bottom sideways by 30 m times that.
    const Floored f = HorizontalNorth("generation = R4\n", 1);
    EXPECT_NEAR(f.floor.bottomPosition, 30 * f.floor.bottomAzimuth / 2, 1e-9);
    EXPECT_GT(f.floor.bottomPosition, 0);
}

TEST(ErrorFloor, FollowsTheSensorsNotTheSampleRate)
{
    // R9 adds the sensors X, Y, Z and ZH to A, B and C: along the vertical
    // (tool x) X and A, B, C see it, twice the information of R4's three, so
    // its floor is R4's over sqrt(2); the sample rate changes nothing.
    const double r4 = HorizontalNorth("generation = R4\n", 10).floor.bottomPosition;
    const double r9At10 = HorizontalNorth("generation = R9\nrate = 10\n", 10).floor.bottomPosition;
    const double r9At100 = HorizontalNorth("generation = R9\nrate = 100\n", 10).floor.bottomPosition;
    EXPECT_NEAR(r9At10, r9At100, 1e-12);
    EXPECT_NEAR(r4 / r9At10, std::sqrt(2.0), 1e-6);
}

TEST(ErrorFloor, TruthFileCarriesTheFloorOnlyWithGyroNoise)
{
    for (const bool noisy : {false, true}) {
        const QByteArray text = QByteArray("[survey]\ncalibration = ideal\n") + (noisy ? "gyro_noise = 0.005\n" : "") +
                                "[hole N1]\ncollar = 0 0 0\nstation = 0 0 0 0\nreference = AS\nstation = 30 10 0 0\n";
        Design design;
        Plan plan;
        QString error;
        ASSERT_TRUE(ParseDesign(text, &design, &error));
        ASSERT_TRUE(MakePlan(design, &plan, &error));
        EXPECT_EQ(TruthText(design, plan).contains("\ngyrofloor\tN1\t"), noisy);
    }
}
