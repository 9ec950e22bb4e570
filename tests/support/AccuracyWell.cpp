#include "support/AccuracyWell.h"

#include "brantholm/core/data/StationType.h"
#include "brantholm/core/hole/Holeprocessreader.h"
#include "brantholm/core/results/Coordinates.h"
#include "support/ProcessingHarness.h"

#include <QFile>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace testing_support {

// The noise of the realistic case, per reading as the generator draws it.
// Accelerometers 0.1 mg: a station's gravity is the static reading of its
// still 5-s block, which the tool averages over the block, and the generator
// draws one independent error per such reading, so the figure is the noise of
// the averaged reading. The quartz-flex accelerometers of survey tools have
// about 10 ug rms of noise in a 10-Hz band, about 1 ug once averaged over 5 s;
// 0.1 mg leaves a hundredfold room for the converter and the tool settling on
// the wire. (Biases and scale errors that outlive the calibration are errors
// of the calibration, not noise; the generator's calibration is exact.)
// Magnetometers 20 nT per reading. Gyros: 0.002 deg/s over a 0.1-s sample is
// an angle random walk of about 0.04 deg/sqrt(h), and the offsets drift by
// 1 deg/h per hour, as the tuned-rotor and good fibre-optic gyros of survey
// tools do.
const char kRealisticNoise[] = "calibration = typical\naccel_noise = 0.0001\nmag_noise = 20\n"
                               "gyro_noise = 0.002\ngyro_drift = 0.00028\n";
// Gyro noise alone: 0.005 deg/s per 0.1-s sample, an angle random walk of
// 0.095 deg/sqrt(h), with an ideal calibration and every other sensor exact,
// so that the gyro error is the noise's alone and can be set against the
// least error it leaves (the generator's floor).
const char kGyroNoise[] = "calibration = ideal\ngyro_noise = 0.005\n";

namespace {

double Ramp(double x)
{
    x = std::clamp(x, 0.0, 1.0);
    return 0.5 * (1 - std::cos(M_PI * x));
}

QByteArray SurveySection(const WellOptions &o, double speed)
{
    QByteArray design = "[survey]\nstart = 2025-12-14 09:00:00\nseed = " + QByteArray::number(o.seed) +
                        "\nspeed = " + QByteArray::number(speed) + '\n' + o.surveyKeys;
    if (!design.endsWith('\n'))
        design += '\n';
    switch (o.noise) {
    case WellNoise::None: return design + "calibration = ideal\n";
    case WellNoise::Realistic: return design + kRealisticNoise;
    case WellNoise::GyroOnly: return design + kGyroNoise;
    }
    return design;
}

QByteArray StationLine(double md, double inc, double az, double tf)
{
    return QByteArray("station = ") + QByteArray::number(md, 'f', 2) + ' ' + QByteArray::number(inc, 'f', 4) + ' ' +
           QByteArray::number(az, 'f', 4) + ' ' + QByteArray::number(tf, 'f', 2) + '\n';
}

// The tool rolls on the wireline between stations.
double Roll(int station)
{
    return std::remainder(47.0 * station, 360.0);
}

} // namespace

QByteArray SShapedWellDesign(const WellOptions &o)
{
    QByteArray design = SurveySection(o, 1.5) + "[hole S1]\ncollar = 1000 2000 150\ndeclination = 4\n";
    const double L = o.length;
    const int stations = static_cast<int>(std::lround(L / o.spacing));
    const int reference = stations / 2;
    for (int i = 0; i <= stations; ++i) {
        const double md = i * o.spacing;
        // Kick-off to 3 degrees, build to 45 while turning from 30 to 75
        // degrees, hold, drop to 12 while turning back to 50, hold.
        const double inc = 3 * Ramp(md / (0.1 * L)) + 42 * Ramp((md - 0.1 * L) / (0.2 * L)) -
                           33 * Ramp((md - 0.55 * L) / (0.2 * L));
        const double az = 30 + 45 * Ramp((md - 0.1 * L) / (0.2 * L)) - 25 * Ramp((md - 0.55 * L) / (0.2 * L));
        design += StationLine(md, inc, az, Roll(i));
        if (i == reference)
            design += "reference = AS\n";
    }
    return design;
}

QByteArray BuildHoldHorizontalDesign(const WellOptions &o)
{
    QByteArray design = SurveySection(o, 1.0) + "[hole H1]\ncollar = 1000 2000 150\ndeclination = 4\n";
    const int stations = static_cast<int>(std::lround(o.length / o.spacing));
    const int reference = static_cast<int>(std::lround(1500 / o.spacing));
    for (int i = 0; i <= stations; ++i) {
        const double md = i * o.spacing;
        const double inc = 60 * std::clamp((md - 1000) / 600, 0.0, 1.0) + 30 * std::clamp((md - 3000) / 600, 0.0, 1.0);
        design += StationLine(md, inc, 60, Roll(i));
        if (i == reference)
            design += "reference = AS\n";
    }
    return design;
}

namespace {

// The "gyrofloor" line of the truth file beside the depth/time file.
void ReadFloor(const QString &depthFile, WellErrors &e)
{
    QString path = depthFile;
    path.replace(QStringLiteral(".dth"), QStringLiteral(".truth"));
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split('\t');
        if (f.size() >= 5 && f[0] == "gyrofloor") {
            e.floorRmsAzimuth = f[2].toDouble() * kDeg;
            e.floorBottomPosition = f[4].toDouble();
        }
    }
}

} // namespace

WellErrors MeasureWell(const QString &depthFile, int method)
{
    WellErrors e;
    ReadFloor(depthFile, e);
    const std::map<uint32_t, TruthStation> truth = ReadTruthByTime(depthFile);
    SurveyContainers s;
    s.Switches.ExpertProcessingMethod = method;
    THeadlessProcessingHooks hooks(s.Shot, s.Switches);
    TSurveyReader reader(s.Holes, s.Stations, s.Intervals, s.Shots, s.Calib, hooks);
    reader.Options.QuietMode = true;
    reader.Switches.ExpertProcessingMethod = method;
    const auto begin = std::chrono::steady_clock::now();
    const int opened = reader.iOpenSurvey(depthFile);
    e.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    e.processed = opened == 0 && s.Holes.Count() == 1 && hooks.Results == std::vector<int>{0};
    if (!e.processed)
        return e;
    vSortStationsByDepth(s.Holes, s.Stations, 0);
    if (vComputeCoordinates(s.Holes, s.Stations, 0, true, true) != 0) {
        e.processed = false;
        return e;
    }
    double sumSquares = 0;
    int azimuths = 0;
    uint32_t first = UINT32_MAX, last = 0;
    const GYRO_HOLE_INFO_TYPE &hole = s.Holes.At(0);
    for (int i = hole.FirstStationIndex; i <= hole.LastStationIndex; ++i) {
        const ResultType &r = s.Stations.At(i);
        first = std::min(first, r.Time);
        last = std::max(last, r.Time);
        const auto t = truth.find(r.Time);
        if (StationKind(r.StationType) != TARGET_DEPTH_SHOT || (r.StationType & STATION_INSERTED) || t == truth.end())
            continue;
        const TruthStation &d = t->second;
        ++e.stations;
        const double inc = std::acos(std::clamp(-r.Orientation[2][2], -1.0, 1.0));
        e.worstInclination = std::max(e.worstInclination, AngleDifference(inc, d.inclination));
        if (d.inclination >= 5 * kDeg) {
            const double az = AngleDifference(std::atan2(r.Orientation[2][0], r.Orientation[2][1]), d.azimuth);
            const double tf = AngleDifference(std::atan2(-r.Orientation[1][2], r.Orientation[0][2]), d.toolface);
            e.worstAzimuth = std::max(e.worstAzimuth, az);
            e.worstToolface = std::max(e.worstToolface, tf);
            sumSquares += az * az;
            ++azimuths;
        }
        if (d.depth >= e.bottomDepth) {
            e.bottomDepth = d.depth;
            e.bottomPosition = std::hypot(r.GyroEast - d.east, r.GyroNorth - d.north, r.GyroElevation - d.elevation);
            e.bottomMagnetic = std::hypot(r.MagEast - d.east, r.MagNorth - d.north, r.MagElevation - d.elevation);
            e.bottomAzimuth = AngleDifference(std::atan2(r.Orientation[2][0], r.Orientation[2][1]), d.azimuth);
        }
    }
    e.rmsAzimuth = azimuths > 0 ? std::sqrt(sumSquares / azimuths) : 0;
    e.surveySeconds = last > first ? last - first : 0;
    return e;
}

} // namespace testing_support
