#pragma once
// Long generated wells for the accuracy checks: an S-shaped well (kick-off,
// build and turn, hold, drop and turn back, hold) and a build-hold-horizontal
// well, with the tool rolling between stations and a sighted azimuth
// reference part-way down, processed as batch mode does, and its gyro
// results compared with the designed truth.
#include <QByteArray>
#include <QString>

namespace testing_support {

enum class WellNoise {
    None,      // ideal calibration, noise-free
    Realistic, // typical calibration and realistic noise (kRealisticNoise)
    GyroOnly,  // ideal calibration, gyro noise alone (kGyroNoise)
};

struct WellOptions {
    QByteArray surveyKeys;  // generation, rate, ... ([survey] lines)
    double length = 6000;   // measured depth of the last station, m
    double spacing = 30;    // between stations, m
    WellNoise noise = WellNoise::None;
    int seed = 11;          // the generator's seed (noise, calibration errors)
};

// The design texts of the wells (the generator's design format).
QByteArray SShapedWellDesign(const WellOptions &options);
// Vertical to 1000 m, built to 60 degrees by 1600 m, held to 3000 m, built to
// horizontal by 3600 m and held horizontal; azimuth 60 degrees, the tool
// running at 1 m/s, the sighted reference at 1500 m.
QByteArray BuildHoldHorizontalDesign(const WellOptions &options);

// The noise figures of the noisy cases, for the reports.
extern const char kRealisticNoise[];
extern const char kGyroNoise[];

struct WellErrors {
    int stations = 0;          // depth shots compared
    double worstAzimuth = 0;   // rad, stations with inclination >= 5 degrees
    double rmsAzimuth = 0;     // rad, the same stations
    double worstInclination = 0; // rad
    double worstToolface = 0;  // rad, stations with inclination >= 5 degrees
    double bottomDepth = 0;    // m
    double bottomPosition = 0; // gyro position error at the deepest station, m
    double bottomMagnetic = 0; // magnetic position error there, m
    double bottomAzimuth = 0;  // gyro azimuth error there, rad
    // The generator's floor for the hole (truth file "gyrofloor", 0 without
    // gyro noise): the least RMS azimuth error, rad, and bottom position
    // error, m, that any processing could leave.
    double floorRmsAzimuth = 0;
    double floorBottomPosition = 0;
    double seconds = 0;        // time to open and process the survey
    double surveySeconds = 0;  // first to last reading of the survey
    bool processed = false;    // opened, every hole processed with a reference
};

// Opens `depthFile` headless and quiet as batch mode does (the survey's own
// sighted reference) with the expert processing method (0 block, 1 stepwise,
// 2 hybrid) and compares every depth shot with the truth file beside it.
WellErrors MeasureWell(const QString &depthFile, int method);

} // namespace testing_support
