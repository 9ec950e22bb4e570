#pragma once
// Long generated wells for the accuracy checks: an S-shaped well (kick-off,
// build and turn, hold, drop and turn back, hold) with the tool rolling
// between stations and a sighted azimuth reference part-way down, processed
// as batch mode does, and its gyro results compared with the designed truth.
#include <QByteArray>
#include <QString>

namespace testing_support {

struct WellOptions {
    QByteArray surveyKeys;  // generation, rate, ... ([survey] lines)
    double length = 6000;   // measured depth of the last station, m
    double spacing = 30;    // between stations, m
    bool realistic = false; // typical calibration and realistic noise, else ideal and noise-free
};

// The design text of the well (the generator's design format).
QByteArray SShapedWellDesign(const WellOptions &options);

// The noise figures of the realistic case, for the reports.
extern const char kRealisticNoise[];

struct WellErrors {
    int stations = 0;          // depth shots compared
    double worstAzimuth = 0;   // rad, stations with inclination >= 5 degrees
    double rmsAzimuth = 0;     // rad, the same stations
    double worstInclination = 0; // rad
    double worstToolface = 0;  // rad, stations with inclination >= 5 degrees
    double bottomDepth = 0;    // m
    double bottomPosition = 0; // gyro position error at the deepest station, m
    double bottomMagnetic = 0; // magnetic position error there, m
    double seconds = 0;        // time to open and process the survey
    double surveySeconds = 0;  // first to last reading of the survey
    bool processed = false;    // opened, every hole processed with a reference
};

// Opens `depthFile` headless and quiet as batch mode does (the survey's own
// sighted reference) with the expert processing method (0 block, 1 stepwise,
// 2 hybrid) and compares every depth shot with the truth file beside it.
WellErrors MeasureWell(const QString &depthFile, int method);

} // namespace testing_support
