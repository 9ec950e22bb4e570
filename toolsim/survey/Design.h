#pragma once
// The survey design that the generator turns into survey files: the tool,
// the site, the holes and, per hole, the events in the order the operator
// records them. Read from a small hand-written text (see DesignHelp()).
#include "toolsim/survey/Physics.h"
#include "toolsim/survey/ToolCalibration.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace toolsim {

enum class Generation { R4, R6, R7, R8, R9 };

struct DesignEvent {
    enum Kind { Station, Pause, Reference, Sight };
    Kind kind = Station;
    // Station: depth (m) and the designed angles (radians).
    double depth = 0, inclination = 0, azimuth = 0, toolface = 0;
    // Pause: seconds between its start and end readings.
    double seconds = 0;
    // Reference: "AM", "AG", "AS" or "AU"; sight: "TF" or "TS".
    QByteArray tag;
    // Reference azimuth or sight scope position (radians); a reference
    // without a value takes the designed azimuth of the tool's position.
    double value = 0;
    bool hasValue = false;
};

struct DesignHole {
    QString name;
    Vec3 collar {};         // easting, northing, elevation (m)
    double declination = 0; // radians, east positive
    double gapSeconds = 60; // time to move from the previous hole
    std::vector<DesignEvent> events;
};

struct Design {
    Generation generation = Generation::R4;
    int rate = 0;                  // samples per second; 0 = the generation's default
    QByteArray serial = "QX400123";
    double firmware = 1.5;
    int revision = 0;              // ":FW" revision; 0 = the generation's
    double dataFormat = 0;         // R4/R6: 2.0, 2.5 or 3.0; R7-R9: the 'H' header version; 0 = default
    double formatSwitch = 0;       // format 3.0: seconds after the first shot from which records are
                                   // written in the one-sum layout with the '%' marker; 0 = never
    uint32_t start = 1765702800;   // survey start (UTC seconds); rounded up to the 5-s grid
    QByteArray timeZone = "UTC0";  // time-zone rules of the field computer (TZ syntax)
    double latitude = 45 * kDegree;
    bool earthRate = true;
    double totalField = 50000;     // nT
    double dip = 60 * kDegree;     // positive down
    double temperature = 20;       // degrees C at the collar
    double gradient = 0.02;        // degrees C per metre of depth
    double speed = 0.5;            // running speed, m/s
    double turnRate = 10 * kDegree; // fastest turn of the tool, rad/s
    uint64_t seed = 1;
    double accelNoise = 0;         // g (standard deviation of a static reading, a 5-s average)
    double magNoise = 0;           // nT
    double gyroNoise = 0;          // rad/s over a 0.1-s gyro sample
    double gyroDrift = 0;          // rad/s of offset drift per hour
    double toolfaceOffset = 0;     // "TV" value, radians
    double toolfaceOffset2 = 0;    // "TW" value, radians
    double battery = 12.0;         // volts
    bool rConvention = false;
    CalibrationStyle calibration = CalibrationStyle::Typical;
    QByteArray damage;             // empty or one of DamageNames()
    std::vector<DesignHole> holes;
};

// Reads a design. False with a message naming the line on error.
bool ParseDesign(const QByteArray &text, Design *design, QString *error);
// The design format, for "toolsim gen --help".
QString DesignHelp();
// The damage variants a design may ask for.
QList<QByteArray> DamageNames();

// Why a hole name cannot be used, or empty: the field program's survey-start
// rules (trimmed, 1 to 32 characters and UTF-8 bytes, no control characters,
// none of \ / : * ` ' ? " < > | ! # ^ % $ ., not a reserved device name).
QString HoleNameRuleProblem(const QString &name);

// Tool generation facts used by the generator and its tests.
int DefaultRevision(Generation g);
int DefaultRate(Generation g);
const char *GenerationName(Generation g);

} // namespace toolsim
