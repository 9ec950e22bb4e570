#pragma once
// An independent reader of generated surveys for the tests: it decodes the
// survey data layouts, the ".cal" text and the truth file from their published
// layouts and applies the calibration and station formulas on its own, so the
// generator is checked against the file formats rather than against itself.
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <array>
#include <vector>

namespace testreader {

using V3 = std::array<double, 3>;

struct Calibration {
    std::array<V3, 3> matrix {}, quadratic {}, cubic {};
    V3 offset {};
    std::array<std::array<double, 4>, 3> tempPoly {};
    double tempScale = 0, tempOffset = 0, magRef = 0, magScale = 0;
    V3 magGain {}, magGainTc {}, magBias {}, magBiasTc {};
    std::array<V3, 3> magMatrix {};
    std::array<int, 3> axisMap {};
    V3 axisSign {};
    bool linear = false, rConvention = false;
    std::vector<double> gyroScale, gyroOffset;
    std::vector<V3> gyroCosines; // as the processing uses them (R convention applied)
};
bool ParseCalFile(const QByteArray &text, Calibration *cal);

// One 5-s unit of survey data: its time, the static readings in volts and
// the gyro samples (R4: per sample sum and reading count; R7-R9: per packet).
struct DataUnit {
    uint32_t time = 0;
    V3 accel {}, mag {};
    double temperature = 0;
    std::vector<std::vector<double>> gyro; // [sample][channel]
    std::vector<double> readings;          // R4: readings summed per sample
    std::vector<std::array<double, 3>> zSub; // R7/R8: Z sub-samples per packet
    int overRangePackets = 0;                // R7-R9: packets with an over-range flag
    bool zOverRange = false;                 // R7/R8: the Z channel's flag (byte 20) set
};
struct SurveyData {
    char kind = 0;      // 'G' or 'H'
    int generation = 0; // 4 (G), 17, 18
    bool r9 = false;
    int rate = 0;
    QByteArray serial;
    std::vector<DataUnit> units;
};
bool ParseSurveyData(const QByteArray &text, SurveyData *data, QString *error);

struct Angles {
    // Degrees, azimuth and toolface in [0, 360); inclination from vertically
    // up, acos of the tangent's upward component (the station math's angle
    // before the zero-angle settings: 180 minus the truth file's inclination).
    double inclination, azimuth, toolface;
    double dip, totalField, totalGravity; // dip without "dip positive down": positive up
};
// The station formulas on one static reading (declination in degrees).
Angles StationAngles(const Calibration &cal, const V3 &accelVolts, const V3 &magVolts, double tempVolts,
                     double declination);

struct TruthStation {
    QString hole;
    QByteArray tag;
    uint32_t time;
    // inclination from vertically down; elevation falls down the hole, tvd grows
    double depth, inclination, azimuth, toolface, easting, northing, elevation, tvd;
};
struct Truth {
    QByteArray generation;
    QMap<QString, double> declination; // per hole, degrees
    QMap<QString, V3> collar;
    QMap<QString, double> bottomFloor; // per hole with gyro noise: the least bottom position error, m
    std::vector<TruthStation> stations;
};
bool ParseTruth(const QByteArray &text, Truth *truth);

// Smallest difference of two angles in degrees.
double AngleDifference(double a, double b);

} // namespace testreader
