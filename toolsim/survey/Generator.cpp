/*
 * Turns a design into a survey folder: MakePlan fixes the timeline, the tool's calibration follows
 * from the generation and the plan, and a SensorModel built from both feeds the survey data file.
 * Files are written in a fixed order: survey data, calibration, truth, then the depth/time file,
 * and last the optional damage. A failed write returns at once with the error, leaving any files
 * already written in place. ConventionsText is shared by the help text and every truth file's
 * header.
 */
#include "toolsim/survey/Generator.h"

#include "toolsim/survey/ErrorFloor.h"
#include "toolsim/survey/NumberText.h"
#include "toolsim/survey/SensorModel.h"
#include "toolsim/survey/SurveyData.h"

#include "platform/FileReplace.h"
#include "platform/Folders.h"

#include <cmath>

namespace toolsim {

namespace {

// Radians to degrees in [0, 360). std::fmod keeps the sign of its first argument, so -10 degrees
// becomes 350. A tiny negative such as -1e-13 degrees gives exactly 360 after the addition, which
// the last test turns into 0.
double degrees0To360(double radians)
{
    double d = std::fmod(radians / kDegree, 360.0);
    if (d < 0)
        d += 360.0;
    if (d >= 360.0 - 5e-10)
        d = 0.0;
    return d;
}

// Replaces the whole file through platform::ReplaceFile and puts the path in front of its reason
// on failure.
bool writeFile(const QString &path, const QByteArray &bytes, QString *error)
{
    QString why;
    if (!platform::ReplaceFile(path, bytes, &why)) {
        *error = QStringLiteral("Could not write %1: %2").arg(path, why);
        return false;
    }
    return true;
}

// Turns each non-empty line into a "# " comment line; empty lines are dropped, including the empty
// piece after a final newline.
QByteArray commentLines(const QByteArray &text)
{
    QByteArray out;
    for (const QByteArray &line : text.split('\n'))
        if (!line.isEmpty())
            out += "# " + line + '\n';
    return out;
}

} // namespace

QByteArray ConventionsText()
{
    return "World frame: x east, y north, z up (right-handed). The tool's z axis points down-hole; toolface 0\n"
           "puts its x axis on the high side. Accelerometers read the direction of gravity in tool axes (a tool\n"
           "pointing straight down reads (0, 0, 1) g), magnetometers the earth's field (north and, with a\n"
           "positive dip, down), gyros offset + scale x (cosines . w) with w the tool's right-handed angular\n"
           "velocity plus the earth rate (0, cos lat, sin lat) x 7.2921159e-5 rad/s, in tool axes.\n"
           "Inclination here is the designed inclination from vertically down (0 straight down, 90 horizontal).\n"
           "Brantholm reports it minus 90 with its default settings (zero angle horizontal: a hole going down\n"
           "has a negative dip), 90 minus it with \"dip positive down\", the value itself with \"zero angle\n"
           "straight down\", and 180 minus it with neither zero-angle setting (from vertically up).\n"
           "Elevation is the collar elevation plus the upward offset (it falls down the hole); tvd is the\n"
           "vertical depth below the collar.\n";
}

// The calibration is dated 30 days (2,592,000 s) before the first shot. R4 and R6 share one set of
// arguments; R8 and R9 differ only in the first argument; R7 shares its first two arguments with
// R8. The final return is reached only for a value outside the enum.
ToolCalibration DesignCalibration(const Design &design, const Plan &plan)
{
    const uint32_t stamp = plan.firstShotTime - 30u * 86400u;
    switch (design.generation) {
    case Generation::R4:
    case Generation::R6:
        return MakeCalibration(3, false, 2.5, 1.25, design.calibration, design.seed, design.serial, stamp,
                               design.rConvention);
    case Generation::R7:
        return MakeCalibration(6, true, 2.5, 1.25, design.calibration, design.seed, design.serial, stamp,
                               design.rConvention);
    case Generation::R8:
        return MakeCalibration(6, true, 0.9, 0.5, design.calibration, design.seed, design.serial, stamp,
                               design.rConvention);
    case Generation::R9:
        return MakeCalibration(7, true, 0.9, 0.5, design.calibration, design.seed, design.serial, stamp,
                               design.rConvention);
    }
    return {};
}

QByteArray TruthText(const Design &design, const Plan &plan)
{
    QByteArray out;
    out += "# toolsim truth file: the designed survey behind the generated files.\n"
           "# survey <generation> <serial> <revision> <rate Hz> <first shot time>\n"
           "# hole <name> <collar easting> <northing> <elevation> <declination deg>\n"
           "# station <hole> <tag> <time> <depth> <inclination> <azimuth> <toolface> <easting> <northing> "
           "<elevation> <tvd>\n"
           "# gyrofloor <hole> <rms azimuth> <bottom azimuth> <bottom position>: with gyro noise, the least\n"
           "# gyro error any processing could leave (1 sigma; see toolsim/survey/ErrorFloor.h)\n"
           "# Angles in degrees (true azimuth, gravity toolface), lengths in metres, times in seconds since\n"
           "# 1970 UTC; coordinates by minimum curvature from the collar (depth 0, straight to the first station).\n"
           + commentLines(ConventionsText());
    // A revision of 0 takes the generation's default. The rate is written as the design gives it,
    // so 0 still stands for the generation's default rate.
    const int revision = design.revision ? design.revision : DefaultRevision(design.generation);
    out += "survey\t" + QByteArray(GenerationName(design.generation)) + '\t' + design.serial + '\t'
           + QByteArray::number(revision) + '\t' + QByteArray::number(design.rate) + '\t'
           + QByteArray::number(plan.firstShotTime) + '\n';
    for (const PlannedHole &hole : plan.holes)
        out += "hole\t" + hole.name.toUtf8() + '\t' + FixedText(hole.collar[0], 5) + '\t' + FixedText(hole.collar[1], 5)
               + '\t' + FixedText(hole.collar[2], 5) + '\t' + FixedText(hole.declination / kDegree, 6) + '\n';
    // Gyro floor lines come only with gyro noise and precede the station lines; the calibration is
    // rebuilt here from the same design and plan. f.hole is an index into plan.holes.
    if (design.gyroNoise > 0)
        for (const GyroErrorFloor &f : GyroErrorFloors(design, plan, DesignCalibration(design, plan)))
            out += "gyrofloor\t" + plan.holes[size_t(f.hole)].name.toUtf8() + '\t'
                   + FixedText(f.rmsAzimuth / kDegree, 6) + '\t' + FixedText(f.bottomAzimuth / kDegree, 6) + '\t'
                   + FixedText(f.bottomPosition, 3) + '\n';
    // One line per planned reading in plan order. Coordinates are the collar plus the reading's
    // offset; since z is up, tvd is the negated vertical offset. For example, an offset z of -120
    // gives tvd 120 and an elevation 120 m below the collar.
    for (const PlannedReading &r : plan.readings) {
        const PlannedHole &hole = plan.holes[size_t(r.hole)];
        out += "station\t" + hole.name.toUtf8() + '\t' + r.tag + '\t' + QByteArray::number(r.time) + '\t'
               + FixedText(r.depth, 5) + '\t' + FixedText(r.inclination / kDegree, 6) + '\t'
               + FixedText(degrees0To360(r.azimuth), 6) + '\t' + FixedText(degrees0To360(r.toolface), 6) + '\t'
               + FixedText(hole.collar[0] + r.position[0], 5) + '\t' + FixedText(hole.collar[1] + r.position[1], 5)
               + '\t' + FixedText(hole.collar[2] + r.position[2], 5) + '\t' + FixedText(-r.position[2], 5) + '\n';
    }
    return out;
}

// The plan is made first, so a design the plan rejects leaves no folder behind.
bool GenerateSurvey(const Design &design, const QString &folder, GeneratedFiles *files, QString *error)
{
    Plan plan;
    if (!MakePlan(design, &plan, error))
        return false;
    if (!platform::EnsureFolder(folder)) {
        *error = QStringLiteral("Could not create folder ") + folder;
        return false;
    }
    const QString into = platform::WithTrailingSlash(folder);
    // The first hole names the .dth, .sry and .truth files; the calibration file is named after
    // the serial, read as Latin-1.
    const QString master = plan.holes.front().name;
    GeneratedFiles out;
    out.depthFile = into + master + QStringLiteral(".dth");
    out.surveyFile = into + master + QStringLiteral(".sry");
    out.calibrationFile = into + QString::fromLatin1(design.serial) + QStringLiteral(".cal");
    out.truthFile = into + master + QStringLiteral(".truth");

    const ToolCalibration calibration = DesignCalibration(design, plan);
    const SensorModel sensors(design, plan, calibration);
    if (!writeFile(out.surveyFile, SurveyDataFile(design, plan, sensors), error)
        || !writeFile(out.calibrationFile, CalibrationText(calibration), error)
        || !writeFile(out.truthFile, TruthText(design, plan), error))
        return false;
    // The depth/time writer starts from no file, so any earlier one is removed first; the result
    // of the removal is not checked.
    platform::RemoveFile(out.depthFile); // the survey start creates it afresh
    if (!WriteDepthTimeFile(out.depthFile, design, plan, CalibrationRecord(calibration), error))
        return false;
    // Damage runs only when the design names it, after all four correct files exist.
    if (!design.damage.isEmpty() && !ApplyDamage(design.damage, out, error))
        return false;
    *files = out;
    // The caller's GeneratedFiles is filled in only when every step has succeeded.
    return true;
}

} // namespace toolsim
