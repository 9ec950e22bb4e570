#pragma once
// The synthetic survey generator: from a design it writes the survey files a
// field run would leave behind, plus a truth file with what was designed.
//
//   <master hole>.dth    depth/time file (written with the suite's writer)
//   <master hole>.sry    survey data file in the generation's layout
//   <serial>.cal         the tool's calibration as a text file
//   <master hole>.truth  every station's time, depth, designed angles and
//                        minimum-curvature coordinates (see TruthText)
#include "toolsim/survey/Design.h"
#include "toolsim/survey/Plan.h"

#include <QString>

namespace toolsim {

struct GeneratedFiles {
    QString depthFile, surveyFile, calibrationFile, truthFile;
};

bool GenerateSurvey(const Design &design, const QString &folder, GeneratedFiles *files, QString *error);

// The calibration a design's tool carries.
ToolCalibration DesignCalibration(const Design &design, const Plan &plan);

// The truth file text:
//   "# ..." comment lines
//   "survey <generation> <serial> <revision> <rate> <first shot time>"
//   "hole <name> <easting> <northing> <elevation> <declination deg>"
//   "station <hole> <tag> <time> <depth> <inclination> <azimuth> <toolface> <easting> <northing> <elevation> <tvd>"
//   "gyrofloor <hole> <rms azimuth> <bottom azimuth> <bottom position>" (designs with gyro noise:
//   GyroErrorFloors, the azimuths in degrees, the position in metres)
// angles in degrees (azimuth true, 0-360; toolface gravity toolface, 0-360),
// lengths in metres, times in seconds since 1970 UTC, tab-separated; the
// header ends with ConventionsText() as comment lines.
QByteArray TruthText(const Design &design, const Plan &plan);

// The frame and sign conventions of designs and truth files, one statement
// per line (shown by "toolsim gen --help" and in every truth file).
QByteArray ConventionsText();

// The depth/time file of a plan (header, holes, every reading).
bool WriteDepthTimeFile(const QString &path, const Design &design, const Plan &plan, const QByteArray &calibrationRecord,
                        QString *error);

// Turns correct files into the damaged variant the design names.
bool ApplyDamage(const QByteArray &damage, const GeneratedFiles &files, QString *error);

} // namespace toolsim
