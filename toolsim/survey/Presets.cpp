#include "toolsim/survey/Presets.h"

#include <QMap>

namespace toolsim {

namespace {

// A building and turning hole, collared vertical: the azimuth of its axis
// means nothing there, so its reference is sighted on the tool at the collar
// (the "AS" reference). Without one, the only reference left is that
// near-vertical location shot.
const char kBuildHoleCollar[] = R"(
[hole A1]
collar = 1000 2000 150
declination = 12.5
station = 0 0 0 0
)";
const char kSightedReference[] = "reference = AS\n";
const char kBuildHoleBelow[] = R"(station = 30 0.5 45 10
station = 60 3 47 20
station = 90 8 50 35
station = 120 14 52 40
station = 150 20 55 60
station = 180 25 58 80
station = 210 28 60 90
)";

QByteArray buildHole(bool sighted = true)
{
    return QByteArray(kBuildHoleCollar) + (sighted ? kSightedReference : "") + kBuildHoleBelow;
}

QByteArray survey(const char *keys)
{
    return QByteArray("[survey]\nstart = 2025-12-14 09:00:00\nseed = 7\n") + keys;
}

const QMap<QString, QByteArray> &presets()
{
    static const QMap<QString, QByteArray> all = [] {
        QMap<QString, QByteArray> p;
        p["r4"] = survey("generation = R4\nfirmware = 2.310\n") + buildHole();
        p["r6"] = survey("generation = R6\nfirmware = 3.120\n") + buildHole();
        p["r7"] = survey("generation = R7\nfirmware = 3.900\nserial = QX700042\n") + buildHole();
        p["r8"] = survey("generation = R8\nfirmware = 3.945\nserial = QX800017\n") + buildHole();
        p["r9"] = survey("generation = R9\nrate = 20\nfirmware = 4.102\nserial = QX900005\n") + buildHole();
        // An R6 gyro behind an R4 main processor: the depth/time file says revision 4.
        p["r4-cpu-r6-gyro"] = survey("generation = R6\nrevision = 4\n") + buildHole();
        // Spins fast enough to drive the gyro channels past their range.
        p["overrange"] = survey("generation = R7\nserial = QX700044\nturnrate = 400\n") + QByteArray(R"(
[hole S1]
collar = 0 0 0
declination = 0
station = 0 0 0 0
reference = AS
station = 10 5 30 0
station = 10 5 30 175
station = 10 5 30 -10
station = 20 6 32 0
)");
        p["r4-format20"] = survey("generation = R4\nformat = 2.0\n") + buildHole();
        p["r4-format30"] = survey("generation = R4\nformat = 3.0\n") + buildHole();
        p["r4-format30-switch"] = survey("generation = R4\nformat = 3.0\nformat_switch = 300\n") + buildHole();
        p["noisy"] = survey("generation = R9\nrate = 50\nserial = QX900006\naccel_noise = 0.0005\nmag_noise = 20\n"
                            "gyro_noise = 0.02\ngyro_drift = 0.05\n")
                     + buildHole();
        // No reference reading: the gyro azimuths can only hang on the near-vertical location shot.
        p["near-vertical-location"] = survey("generation = R7\nserial = QX700045\n") + buildHole(false);
        p["r-convention"] = survey("generation = R8\nserial = QX800018\nr_convention = yes\n") + buildHole();
        // Every hole is collared vertical and sighted in at its collar.
        p["multi-hole"] = survey("generation = R7\nserial = QX700043\n") + QByteArray(R"(
[hole North-1]
collar = 500 800 120
declination = 10
station = 0 0 0 0
reference = AS
station = 25 2 90 0
station = 50 6 95 15
station = 75 10 100 30
[hole North-2]
collar = 520 800 121
declination = 10
gap = 120
station = 0 0 0 0
reference = AS
station = 25 3 270 45
station = 50 7 265 50
[hole South-1]
collar = 510 760 118.5
declination = 10.5
gap = 90
station = 0 0 0 0
reference = AS
station = 20 5 180 0
station = 40 12 182 -20
station = 60 18 185 -40
)");
        // Only a magnetic reference reading: a batch run cannot choose it alone.
        p["magnetic-reference"] = survey("generation = R7\nserial = QX700043\n") + QByteArray(R"(
[hole M1]
collar = 500 800 120
declination = 8
station = 0 0 0 0
station = 30 2 80 0
station = 60 5 82 20
reference = AM
station = 90 7 85 30
)");
        p["pauses-references"] = survey("generation = R4\ntoolface_offset = 1.5\ntoolface_offset2 = -2\n") + QByteArray(R"(
[hole P7]
collar = 250 400 90
declination = -4
station = 0 0 0 0
reference = AU 30
station = 10 1 30 0
sight = TF 90
station = 40 5 32 45
reference = AM
pause = 120
station = 70 9 35 60
reference = AG
station = 100 12 36 70
reference = AS
sight = TS 180
pause = 30
station = 130 15 38 80
)");
        // The forward model's fixtures "vertical" and "constant-turn" hold
        // their stations alone: no azimuth reference.
        p["vertical"] = survey("generation = R4\ncalibration = ideal\nlatitude = 60\n") + QByteArray(R"(
[hole V1]
collar = 0 0 100
declination = 0
station = 0 0 0 0
station = 50 0 0 0
station = 100 0 0 0
)");
        // Collared horizontal: the known collar azimuth is the reference.
        p["horizontal-east"] = survey("generation = R4\ncalibration = ideal\n") + QByteArray(R"(
[hole H1]
collar = 0 0 0
declination = 5
station = 0 90 90 0
reference = AU
station = 10 90 90 0
station = 20 90 90 0
)");
        p["constant-turn"] = survey("generation = R4\ncalibration = ideal\nearthrate = no\n") + QByteArray(R"(
[hole T1]
collar = 0 0 0
declination = 0
station = 0 90 0 0
station = 10 90 10 0
station = 20 90 20 0
station = 30 90 30 0
station = 40 90 40 0
station = 50 90 50 0
)");
        for (const char *damage :
             {"truncated-data", "garbled-record", "unknown-header", "missing-data", "bad-calibration", "binary-header"})
            p[damage] = survey("generation = R4\n") + "damage = " + damage + "\n" + buildHole();
        return p;
    }();
    return all;
}

} // namespace

QStringList PresetNames()
{
    return presets().keys();
}

QByteArray PresetDesign(const QString &name)
{
    return presets().value(name);
}

} // namespace toolsim
