#pragma once
// The tool calibration of a synthetic survey: its coefficients, the
// 3280-byte calibration record carried by the depth/time file, the ".cal"
// text file, and the inverse of the calibration (what raw sensor volts a tool
// with this calibration reads for a given true gravity, field and
// temperature).
//
// The forward calibration that the processing applies:
//   temperature T = raw temperature x TempScale + TempOffset
//   accelerometer: g = raw - P(raw temperature) - AccelOffset,
//                  a = AccelMatrix g (+ AccelQuadratic g^2 + AccelCubic g^3)
//   magnetometer:  u = (MagGain + MagGainTempCo dT) raw + MagBias + MagBiasTempCo dT,
//                  m = MagMatrix^T u, then the axis map and signs
//   "R" convention (Flags bit 1 without bit 4): y and z of both negated.
// Every coefficient is rounded to the precision of its ".cal" line, so the
// text file and the record describe exactly the same calibration.
#include "toolsim/survey/Physics.h"

#include <QByteArray>
#include <array>
#include <cstdint>

namespace toolsim {

struct ToolCalibration {
    QByteArray serial;           // at most 8 characters
    uint32_t timeStamp = 0;
    Mat3 accelMatrix {};
    Mat3 accelQuadratic {};
    Mat3 accelCubic {};
    Vec3 accelOffset {};
    std::array<std::array<double, 4>, 3> accelTempPoly {}; // per axis c3, c2, c1, c0
    double tempScale = -89.05;
    double tempOffset = 164.34;
    double magRefTemperature = 25.0;
    Vec3 magGain {1, 1, 1};
    Vec3 magGainTempCo {};
    Vec3 magBias {};
    Vec3 magBiasTempCo {};
    Mat3 magMatrix = Identity();
    double magScale = 50000.0; // nT per volt
    std::array<int16_t, 3> magAxisMap {0, 1, 2};
    Vec3 magAxisSign {1, 1, 1};
    bool linearOnly = false;  // Flags bit 0
    bool rConvention = false; // Flags bit 1
    int gyroCount = 3;        // 3 (sensors A, B, C), 6 (Z, A, B, C, Y, X) or 7 (..., ZH)
    std::array<double, 7> gyroScale {};  // R4/R6: V per rad/s; R7-R9: counts per rad/s
    std::array<double, 7> gyroOffset {}; // V or counts
    std::array<Vec3, 7> gyroCosines {};  // true sensing directions in tool axes

    uint16_t Flags() const;
    // Sensing direction as stored (negated in y and z under the "R" convention).
    Vec3 StoredCosines(int sensor) const;
};

enum class CalibrationStyle {
    Ideal,   // diagonal matrices, no temperature, quadratic or cross terms, linear flag
    Typical, // small misalignments, temperature and higher-order terms, skewed gyros
};

// A calibration for a tool generation (3, 6 or 7 gyro sensors) with
// coefficients suited to that generation's converters; Typical draws its
// small errors from `seed`.
ToolCalibration MakeCalibration(int gyroCount, bool countsGyro, double accelVoltsAtZero, double accelVoltsPerG,
                                CalibrationStyle style, uint64_t seed, const QByteArray &serial, uint32_t timeStamp,
                                bool rConvention);

// The 3280-byte little-endian record (Kind '^', format version 2.0).
QByteArray CalibrationRecord(const ToolCalibration &cal);
// The ".cal" text file, CR LF line ends.
QByteArray CalibrationText(const ToolCalibration &cal);

// Temperature in degrees C from raw temperature volts, and its inverse.
double TemperatureFromVolts(const ToolCalibration &cal, double volts);
double TemperatureVolts(const ToolCalibration &cal, double celsius);
// Raw accelerometer volts that calibrate to `gravity` (tool axes, in g) at
// raw temperature volts `tempVolts`.
Vec3 AccelerometerVolts(const ToolCalibration &cal, const Vec3 &gravity, double tempVolts);
// Raw magnetometer volts that calibrate to `field` (tool axes, nT) at
// temperature `celsius`.
Vec3 MagnetometerVolts(const ToolCalibration &cal, const Vec3 &field, double celsius);
// The forward calibration (for tests of the inverse; the processing has its own).
Vec3 CalibratedAccelerometer(const ToolCalibration &cal, const Vec3 &volts, double tempVolts);
Vec3 CalibratedMagnetometer(const ToolCalibration &cal, const Vec3 &volts, double celsius);

} // namespace toolsim
