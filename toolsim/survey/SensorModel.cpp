/*
 * Turns the planned survey into what the tool's sensors read. Orientation, depth and hole come
 * from the Plan, and earth field, temperature and noise settings come from the Design. The
 * calibration's inverse functions (AccelerometerVolts, MagnetometerVolts) then turn the static
 * readings into raw volts. Gyro readings join the exact turning integral, the earth rate, the
 * seeded per-sensor drift and GyroNoise. The static-reading methods take the caller's Random, so
 * the order in which a writer calls them fixes the noise each reading gets.
 */
#include "toolsim/survey/SensorModel.h"

#include <cmath>

namespace toolsim {

// Drift signs come from a local stream seeded from the design seed, so they do not depend on how
// many noise draws the data writers make.
SensorModel::SensorModel(const Design &design, const Plan &plan, const ToolCalibration &calibration)
    : design_(design), plan_(plan), cal_(calibration), noise_(design.seed, design.gyroNoise, plan.firstShotTime)
{
    // Each sensor drifts by the design's rate, with its own sign.
    Random random(design.seed ^ 0xD81F7ull);
    // All seven entries are filled whatever the gyro count, one draw per sensor in a fixed order.
    // The design rate is divided by 3600 to give the per-second drift_, then converted to
    // calibration units by the sensor's scale.
    for (int k = 0; k < 7; ++k)
        drift_[k] = design.gyroDrift / 3600.0 * (random.Uniform() < 0.5 ? -1.0 : 1.0) * cal_.gyroScale[k];
}

double SensorModel::Celsius(double t) const
{
    // Temperature rises linearly with planned depth. For example, temperature 20, gradient 0.03
    // and depth 1000 give 50.
    return design_.temperature + design_.gradient * plan_.Depth(t);
}

Vec3 SensorModel::Gravity(double t) const
{
    return GravityInTool(plan_.Orientation(t));
}

Vec3 SensorModel::Field(double t) const
{
    const int hole = plan_.Hole(t);
    // With no holes the declination is 0; otherwise it is that of the hole the plan is in at time
    // t.
    const double declination = plan_.holes.empty() ? 0.0 : plan_.holes[size_t(hole)].declination;
    return Mul(plan_.Orientation(t), EarthField(design_.totalField, design_.dip, declination));
}

Vec3 SensorModel::RotationIntegral(double t0, double t1) const
{
    Vec3 total = plan_.MotionIntegral(t0, t1);
    // The earth rate is rotated into tool axes at the midpoint orientation and multiplied by the
    // span, so it is exact only while the orientation changes little over [t0, t1].
    if (design_.earthRate)
        total = Add(total, Scale(Mul(plan_.Orientation(0.5 * (t0 + t1)), EarthRotation(design_.latitude)), t1 - t0));
    return total;
}

double SensorModel::GyroOffset(int k, double t) const
{
    // Drift is zero at the first shot and grows linearly; it is negative for times before it.
    return cal_.gyroOffset[k] + drift_[k] * (t - plan_.firstShotTime);
}

std::array<double, 7> SensorModel::GyroReadings(double t0, double t1) const
{
    const double span = t1 - t0;
    const Vec3 turn = RotationIntegral(t0, t1);
    std::array<double, 7> readings {};
    for (int k = 0; k < cal_.gyroCount; ++k) {
        // The mean rate is the integrated turn projected on the sensing direction, divided by the
        // span, so the caller must give t1 > t0.
        double rate = Dot(cal_.gyroCosines[k], turn) / span;
        // The three sensors of an R4 or R6 tool are A, B and C.
        if (design_.gyroNoise > 0)
            rate += noise_.Mean(cal_.gyroCount == 3 ? k + 1 : k, t0, t1);
        // The offset is taken at the interval midpoint because the mean of a linearly drifting
        // offset equals its midpoint value.
        readings[k] = GyroOffset(k, 0.5 * (t0 + t1)) + cal_.gyroScale[k] * rate;
    }
    return readings;
}

Vec3 SensorModel::AccelerometerVoltsAt(double t, double tempVolts, Random &random, double span) const
{
    Vec3 g = Gravity(t);
    // The noise is scaled by sqrt(5/span): a 0.01-s reading gets sqrt(500), about 22.4 times the
    // static noise.
    if (design_.accelNoise > 0)
        g = Add(g, Scale(Vec3 {random.Normal(), random.Normal(), random.Normal()},
                         design_.accelNoise * std::sqrt(kStaticReadingSeconds / span)));
    return AccelerometerVolts(cal_, g, tempVolts);
}

Vec3 SensorModel::MagnetometerVoltsAt(double t, double celsius, Random &random) const
{
    Vec3 m = Field(t);
    if (design_.magNoise > 0)
        m = Add(m, Scale(Vec3 {random.Normal(), random.Normal(), random.Normal()}, design_.magNoise));
    return MagnetometerVolts(cal_, m, celsius);
}

} // namespace toolsim
