// The gyro error floor on closed-form cases: a straight horizontal hole due
// north with the tool's x axis up, so that the vertical in tool axes is x
// throughout and every run between readings takes the same time.
#include "toolsim/survey/ErrorFloor.h"
#include "toolsim/survey/Generator.h"
#include "toolsim/survey/SensorModel.h"

#include <cmath>
#include <gtest/gtest.h>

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

// Seconds between the still blocks of the reference reading and the next.
double RunSeconds(const Plan &plan)
{
    return double(plan.readings[2].time - plan.readings[1].time) - kStaticReadingSeconds;
}

} // namespace

TEST(ErrorFloor, HeadingWalksWithTheRunsAndTheSharedStationOffsets)
{
    // R4's three skewed sensors see the vertical (tool x) with heading
    // weights (s, -s/2, -s/2), s = sqrt(2/3), whose squares add up to 1:
    // each run adds ARW^2 x run to the heading's variance, and each reading's
    // offset error (variance ARW^2 / 5 s) enters the runs beside it with
    // half the run each, so a reading between two runs counts the whole run.
    const int n = 20;
    const Floored f = HorizontalNorth("generation = R4\n", n);
    const double run = RunSeconds(f.plan);
    const double arw2 = std::pow(kNoise * kDegree, 2) * kGyroNoiseSeconds;
    const double variance = arw2 * (n * run + run * run / kStaticReadingSeconds * (n - 1 + 0.5));
    EXPECT_NEAR(f.floor.bottomAzimuth, std::sqrt(variance), 1e-3 * std::sqrt(variance));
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
