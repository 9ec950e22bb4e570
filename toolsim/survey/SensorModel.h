#pragma once
// What the tool's sensors see along the planned survey, in calibrated units
// and as the raw volts of a tool with the survey's calibration.
//
// Gyros: sensor k reads offset_k + drift + scale_k x (c_k . w), where w is
// the tool's right-handed angular velocity in tool axes (its own turning plus
// the earth's rotation) and c_k the sensor's true sensing direction.
// Accelerometers read the direction of gravity (down) in tool axes, in g;
// magnetometers the earth's field (north and, with a positive dip, down) in
// tool axes. All in the world frame of Physics.h (east, north, up).
#include "toolsim/survey/Design.h"
#include "toolsim/survey/GyroNoise.h"
#include "toolsim/survey/Plan.h"
#include "toolsim/survey/Random.h"
#include "toolsim/survey/ToolCalibration.h"

namespace toolsim {

// The span a static reading of the accelerometers and magnetometers averages.
inline constexpr double kStaticReadingSeconds = 5.0;
// Gyro noise is stated for the rate averaged over this span.
inline constexpr double kGyroNoiseSeconds = 0.1;

class SensorModel {
public:
    SensorModel(const Design &design, const Plan &plan, const ToolCalibration &calibration);

    double Celsius(double t) const;
    Vec3 Gravity(double t) const;  // tool axes, g
    Vec3 Field(double t) const;    // tool axes, nT
    // Rotation integrated over [t0, t1], tool axes, rad: the tool's own
    // turning (exact) plus the earth's rotation (midpoint rule).
    Vec3 RotationIntegral(double t0, double t1) const;
    // Offset of gyro sensor k at time t (calibration units), with drift.
    double GyroOffset(int k, double t) const;
    // Mean readings of every gyro sensor over [t0, t1] (calibration units),
    // with the sensors' noise (GyroNoise.h) when the design asks for it.
    std::array<double, 7> GyroReadings(double t0, double t1) const;

    // Raw volts of the static sensors at time t, with noise; the temperature
    // volts passed in are the (quantised) raw temperature reading. The
    // accelerometer noise of the design is that of a static reading, the
    // tool's average over a 5-s block; a reading averaged over `span`
    // seconds (an R7-R9 packet's over its sample period) has the white
    // noise of that span.
    Vec3 AccelerometerVoltsAt(double t, double tempVolts, Random &random, double span = kStaticReadingSeconds) const;
    Vec3 MagnetometerVoltsAt(double t, double celsius, Random &random) const;

    const ToolCalibration &Calibration() const { return cal_; }

private:
    const Design &design_;
    const Plan &plan_;
    const ToolCalibration &cal_;
    std::array<double, 7> drift_ {}; // offset drift per second, calibration units
    GyroNoise noise_;
};

// Rounds a stream of values to integers, carrying each rounding error into
// the next value, so that sums over many samples keep their exact value (the
// way an oversampling converter behaves).
class Quantizer {
public:
    int64_t operator()(double value)
    {
        const double x = value + carry_;
        const double q = std::nearbyint(x);
        carry_ = x - q;
        return int64_t(q);
    }

private:
    double carry_ = 0;
};

} // namespace toolsim
