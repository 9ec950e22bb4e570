#pragma once
// The semi-processed output of R7, R8 and R9 surveys: per hole, tab-separated
// text files beside the survey, written while the survey data are read.
//   <hole>_SEMI[_n].txt        "00" header, "01" stations, "02" data packets,
//                              "03" blocks (the simple form: "02" lines only)
//   <hole>_Z_GYRO[_n].txt      the Z gyro at 40 samples per second (R7, R8)
//   <hole>_ACCEL_GYRO[_n].txt  time, gyro channels and raw accelerometer per packet
// Lines are written only while the survey's own calibration has been read
// from the depth/time file; the readings are processed on copies, so nothing
// the reader holds changes.
#include "brantholm/core/diagnostics/Debugoutput.h"
#include "lib/common/ResultType.h"

#include <QString>
#include <cstdint>

class TProcessShot;
class TSurveyReader;
struct TProcessSwitches;

// The block's slow record scaled into a copy of the reader's NewStation and
// processed as a station reading with the active calibration.
ResultType ProcessedSlowRecord(TSurveyReader &reader, const TProcessShot &shot, bool ignoreZ);

class TSemiProcessedOutput {
public:
    TSemiProcessedOutput(const TProcessSwitches &switches, const TDiagnosticOptions &options);

    // Closes the previous hole's files, then opens this hole's when the
    // semi-processed output is on (failures are reported; the file stays empty).
    void vOpenHoleOutputFiles(const QString &dataDirectory, const QString &holeName);
    void vCloseFiles();

    // "01": the reader's NewStation, about to be appended.
    void vWriteSemiStationR7R8(const TSurveyReader &reader, const TProcessShot &shot);
    void vWriteSemiStationR9(const TSurveyReader &reader, const TProcessShot &shot);
    // "03": the block whose slow record was just found.
    void vWriteSemiIntervalR7R8(const TSurveyReader &reader);
    void vWriteSemiIntervalR9(const TSurveyReader &reader);
    // "02" and the packet lines of the other two files: one R7/R8 text line
    // (stored packet index 0 to 50) or one decoded R9 packet (packets stored
    // in the block so far, this one included).
    void vWriteSemiSampleR7R8(const TSurveyReader &reader, const char *line, uint32_t blockTime, int index);
    void vWriteSemiSampleR9(const TSurveyReader &reader, const uint8_t *packet, uint32_t blockTime, int index);

    bool QuietMode = false;
    // Raw temperature (volts) of the last station written; the packets'
    // accelerometer calibration uses it.
    double SampleTemperature = 0;

    TDiagnosticFile SemiFile;
    TDiagnosticFile ZGyroFile;
    TDiagnosticFile AccelGyroFile;

private:
    bool bWriting(const TSurveyReader &reader) const;
    void vWriteStation(const TSurveyReader &reader, const TProcessShot &shot, bool r9);
    void vCalibratedAccel(const TSurveyReader &reader, const uint8_t *packet, bool r7, double out[3]) const;

    const TProcessSwitches &Switches;
    const TDiagnosticOptions &Options;
};
