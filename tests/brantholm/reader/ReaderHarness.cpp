/*
 * Builds calibration text and a depth/time file header for the reader tests, and runs a
 * TSurveyReader over files written to a temporary folder. MakeCalibrationUsable fills a record
 * whose calibration of the survey builder's default readings gives the magnitudes a tool at rest
 * reads. UsableCalibrationLines encodes such a record, and StandardHeader puts it after a serial
 * number and a firmware line. ReaderHarness points the global TempFilesPath at its own folder
 * holding the parameter templates for its lifetime, restoring the old value on destruction.
 */
#include "ReaderHarness.h"

#include "lib/common/DepthFile.h"
#include "lib/common/Dialogs.h"
#include "lib/common/NQ5Calib.h"
#include "lib/common/NQ5Proc.h"
#include "SurveyBuilder.h"
#include "support/ParameterTemplates.h"

#include <cmath>
#include <cstddef>
#include <cstring>


namespace reader_test {

// Every byte is set to `fill` and MagAxisMap to 0, 1, 2; then only the chunk numbers listed are
// encoded, each line ending in CRLF.
QByteArray CalibrationLines(uint8_t fill, const std::vector<int> &chunks)
{
    CALIBRATION_RECORD_TYPE record;
    FillCalibration(record, fill);
    for (int16_t k = 0; k < 3; ++k)
        record.MagAxisMap[k] = k; // a fill byte names no axis
    QByteArray out;
    for (int n : chunks)
        out += CalibrationChunkLine(record, n) + "\r\n";
    return out;
}

QByteArray CalibrationLines(uint8_t fill)
{
    // Chunks 1 through 41, in order.
    std::vector<int> all;
    for (int n = 1; n <= 41; ++n)
        all.push_back(n);
    return CalibrationLines(fill, all);
}

void MakeCalibrationUsable(CALIBRATION_RECORD_TYPE &record, int revision)
{
    // Accelerometer, magnetometer and temperature values of a size a tool's
    // have (each one different); the gyro part a tool of the revision has:
    // three sensors for revisions 4 and 6, else seven (which serve six-sensor
    // data too), each with a scale and a direction.
    auto *values = reinterpret_cast<char *>(&record);
    // Writes `count` consecutive doubles from byte `offset`, each 1 + 0.001 times its own byte
    // offset, so no two are equal. For example, offset 16 gives 1.016, 1.024 and 1.032. memcpy
    // writes the bytes without forming a double reference at an arbitrary offset.
    const auto set = [values](std::size_t offset, int count) {
        for (int i = 0; i < count; ++i) {
            const double v = 1.0 + 0.001 * static_cast<double>(offset + 8 * static_cast<std::size_t>(i));
            std::memcpy(values + offset + 8 * static_cast<std::size_t>(i), &v, sizeof v);
        }
    };
    set(offsetof(CALIBRATION_RECORD_TYPE, AccelMatrix), 9);
    for (int i = 0; i < 3; ++i)
        record.AccelMatrix[i][i] = 4.0 + i; // rows that span space
    set(offsetof(CALIBRATION_RECORD_TYPE, AccelOffset), 3);
    set(offsetof(CALIBRATION_RECORD_TYPE, AccelTempPoly), 12);
    set(offsetof(CALIBRATION_RECORD_TYPE, MagGain), 12);
    set(offsetof(CALIBRATION_RECORD_TYPE, MagMatrix), 9);
    set(offsetof(CALIBRATION_RECORD_TYPE, MagRefTemperature), 1);
    set(offsetof(CALIBRATION_RECORD_TYPE, MagScale), 1);
    set(offsetof(CALIBRATION_RECORD_TYPE, TempScale), 1);
    set(offsetof(CALIBRATION_RECORD_TYPE, TempOffset), 1);
    set(offsetof(CALIBRATION_RECORD_TYPE, MagAxisSign), 3);
    for (int16_t k = 0; k < 3; ++k)
        record.MagAxisMap[k] = k;
    // Scaled so that the survey builder's readings (Readings' defaults,
    // in the volts the reader makes of them) calibrate to what a tool at
    // rest reads: gravity of 1 g and a field of 50000 nT.
    const Readings readings;
    double raw[7];
    // Revisions 4 and 6 use the R4 factors, a 0.06 V offset and magnetometer counts shifted by
    // 500000. Revision 7 and later share the plain magnetometer factor and differ only in the
    // accelerometer one.
    const bool r4 = revision == 4 || revision == 6;
    const double accelVolts = r4 ? 3.0517578125e-7 : (revision == 7 ? 2.98023223876953108e-7 : 1.96695329634621910e-7);
    for (int i = 0; i < 3; ++i) {
        raw[i] = readings.accel[i] * accelVolts - (r4 ? 0.06 : 0.0);
        raw[3 + i] = r4 ? (readings.mag[i] + 500000) * 3.0517578125e-7 - 0.06 : readings.mag[i] * 5.035400390625e-5;
    }
    raw[6] = readings.temperature * (r4 ? 0.003515625 : 0.0008056640625);
    // A provisional calibration of the raw sample gives the gravity and field magnitudes. Every
    // AccelMatrix entry is then divided by the first, and MagScale becomes 50000 over the second.
    const CalibratedSample sample = TProcessShot::CalibrateSample(record, raw);
    const double gravity = std::hypot(sample.Accel[0], sample.Accel[1], sample.Accel[2]);
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            record.AccelMatrix[i][j] = record.AccelMatrix[i][j] / gravity;
    record.MagScale = 50000.0 / std::hypot(sample.Mag[0], sample.Mag[1], sample.Mag[2]);
    const bool threeSensors = revision == 4 || revision == 6;
    record.Flags = static_cast<int16_t>(CALIBRATION_LINEAR | CALIBRATION_NO_NEGATION |
                                        (threeSensors ? 0 : CALIBRATION_SEVEN_GYROS));
    record.NoGyroSection = 0;
    // Gyro k gets scale 1 + 0.125k, from 1.0 to 1.75, and a unit direction along axis k mod 3, so
    // gyros 0, 3 and 6 point along x. Three-sensor revisions fill only GyroCosines3 rows 0 to 2;
    // the others fill all seven GyroCosines rows.
    for (int k = 0; k < 7; ++k) {
        record.GyroScale[k] = 1.0 + 0.125 * k;
        for (int i = 0; i < 3; ++i) {
            const double c = i == k % 3 ? 1.0 : 0.0;
            if (threeSensors && k < 3)
                record.GyroCosines3[k][i] = c;
            else if (!threeSensors)
                record.GyroCosines[k][i] = c;
        }
    }
}

QByteArray UsableCalibrationLines(int revision)
{
    CALIBRATION_RECORD_TYPE record;
    // Starting from 0x11 gives the bytes MakeCalibrationUsable leaves alone a known fill. The
    // chunk lines' LF endings are turned into CRLF.
    FillCalibration(record, 0x11);
    MakeCalibrationUsable(record, revision);
    return CalibrationChunkLines(record).replace("\n", "\r\n");
}

QByteArray StandardHeader(int revision)
{
    // Serial number line, firmware line for the revision with version 1.5, then the calibration
    // lines, each ending in CRLF.
    return depthfile::SerialNumberLine("QX400123") + "\r\n" + depthfile::FirmwareLine(revision, 1.5) + "\r\n" +
           UsableCalibrationLines(revision);
}

// The old TempFilesPath is saved before being overwritten. The templates go into
// common/CommonCopy, and the path ends with a separator. QuietMode starts on; tests that inspect
// boxes turn it off.
ReaderHarness::ReaderHarness() : savedTempFilesPath_(TempFilesPath)
{
    testing_support::CopyParameterTemplates(dir.file(QStringLiteral("common/CommonCopy")));
    TempFilesPath = dir.file(QStringLiteral("common/"));
    reader = std::make_unique<TSurveyReader>(holes, stations, intervals, shots, calib, hooks);
    reader->Options.QuietMode = true;
}

ReaderHarness::~ReaderHarness()
{
    // The reader is released while TempFilesPath still points at the harness folder; only then is
    // the saved path restored.
    reader.reset();
    TempFilesPath = savedTempFilesPath_;
}

void ReaderHarness::Write(const QByteArray &depth, const QByteArray &data)
{
    dir.write(QStringLiteral("Survey1.dth"), depth);
    dir.write(QStringLiteral("Survey1.sry"), data);
}

int ReaderHarness::Open(const QByteArray &depth, const QByteArray &data, const QString &openName)
{
    // Both files are rewritten on each call. An empty openName opens Survey1.dth, and the result
    // is iOpenSurvey's return code.
    Write(depth, data);
    return reader->iOpenSurvey(dir.file(openName.isEmpty() ? QStringLiteral("Survey1.dth") : openName));
}

QStringList ReaderHarness::Boxes() const
{
    // The text of each request the message service has shown, in the order shown.
    QStringList texts;
    for (const platform::MessageRequest &request : messages.Shown())
        texts.append(request.text);
    return texts;
}

bool ReaderHarness::BoxStartsWith(const QString &prefix) const
{
    // True if any shown box starts with the prefix; false when no box has been shown.
    for (const QString &text : Boxes())
        if (text.startsWith(prefix))
            return true;
    return false;
}

} // namespace reader_test
