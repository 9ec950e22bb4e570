// The depth/time file of a generated survey, written line by line through the
// suite's depth/time writer, in the order a field run writes it.
#include "toolsim/survey/Generator.h"

#include "lib/common/DepthFile.h"
#include "platform/TimeZone.h"

#include <cstdlib>
#include <ctime>
#include <string>

namespace toolsim {

namespace {

// Packed version and text of the program that writes the file.
constexpr uint32_t kPackedVersion = (1u << 24) | 1u;
// Written to the program-version line together with kPackedVersion, whose top byte holds 1 and low
// byte holds 1.
const char kVersionText[] = "1.0.0.1";

} // namespace

// The header is written by creating the file and is then closed. Each hole's lines are added by
// reopening the file, and each reading is appended as a record. The depth-file calls used here
// (create, open, hole name, append) signal failure by returning true. The readings must come
// ordered by hole, and each reading's hole index must be a valid index into plan.holes.
bool WriteDepthTimeFile(const QString &path, const Design &design, const Plan &plan, const QByteArray &calibrationRecord,
                        QString *error)
{
    // The field computer's time-zone rules while the file is written.
    const platform::ScopedTimeZone zone(design.timeZone.constData());
    TDepthFile file;
    file.DepthFilePath = path;
    auto failed = [&]() {
        *error = QStringLiteral("Could not write depth file ") + path;
        return false;
    };

    // Header, as the survey start writes it.
    if (file.bCreateDepthFile())
        return failed();
    // Revision 0 means the generation's default; an R9 design without a revision writes 8.
    const int revision = design.revision ? design.revision : DefaultRevision(design.generation);
    uint32_t bias = 0;
    bool daylight = false;
    depthfile::CurrentTimeZone(&bias, &daylight);
    for (const QByteArray &line : {depthfile::SerialNumberLine(design.serial.left(8)),
                                   depthfile::FirmwareLine(revision, design.firmware),
                                   depthfile::ProgramVersionLine(kPackedVersion, QString::fromLatin1(kVersionText)),
                                   depthfile::TimeZoneLine(bias), depthfile::DaylightLine(daylight)}) {
        file.Write(line);
        file.EndPlainLine();
    }
    // Both toolface offsets are dated one minute before the first shot: a first shot at 1000 s
    // dates them at 940 s.
    const uint32_t offsetTime = plan.firstShotTime - 60;
    file.Write(depthfile::TimedRecordHead(DepthTag::ToolfaceOffsetPrimary, offsetTime, design.toolfaceOffset));
    file.vEndDepthLine(offsetTime);
    file.Write(depthfile::TimedRecordHead(DepthTag::ToolfaceOffsetSecondary, offsetTime, design.toolfaceOffset2));
    file.vEndDepthLine(offsetTime);
    CALIBRATION_RECORD_TYPE record;
    // Calibration bytes that cannot be turned into a record stop the whole file before the dump.
    if (!CalibrationFromBytes(calibrationRecord, record))
        return failed();
    file.vWriteCalibrationDump(&record);
    file.Write(depthfile::StopwatchHead(plan.firstShotTime));
    file.vEndDepthLine(plan.firstShotTime);
    file.vCloseDepthFile();
    // One WriteFailed check after closing covers every header write above, since Write and
    // EndPlainLine return nothing here.
    if (file.WriteFailed())
        return failed();

    // A hole's name, collar and declination lines.
    auto writeHole = [&](size_t h) {
        const PlannedHole &hole = plan.holes[h];
        if (file.bOpenDepthFile())
            return false;
        QString problem;
        // Only the first hole uses HoleName; each later hole starts with NewHoleName.
        if (file.bWriteHoleName(h == 0 ? DepthTag::HoleName : DepthTag::NewHoleName, hole.name, &problem)) {
            file.vCloseDepthFile();
            return false;
        }
        const char *tags[3] = {DepthTag::Easting, DepthTag::Northing, DepthTag::Elevation};
        for (int i = 0; i < 3; ++i) {
            file.Write(depthfile::CollarRecordHead(tags[i], hole.entryTime, hole.collar[i]));
            file.vEndDepthLine(hole.entryTime);
        }
        file.Write(depthfile::TimedRecordHead(DepthTag::Declination, hole.entryTime, hole.declination));
        file.vEndDepthLine(hole.entryTime);
        file.vCloseDepthFile();
        return !file.WriteFailed();
    };

    // holeWritten is the last hole whose lines are in the file. If readings jump from hole 0 to
    // hole 2, the loop writes hole 1 and hole 2 before the reading. A hole after the last
    // reading's hole gets no lines at all.
    int holeWritten = -1;
    for (const PlannedReading &r : plan.readings) {
        while (holeWritten < r.hole)
            if (!writeHole(size_t(++holeWritten)))
                return failed();
        if (file.bAppendRecord(depthfile::TimedRecordHead(r.tag.constData(), r.time, r.value), r.time))
            return failed();
    }
    return true;
}

} // namespace toolsim
