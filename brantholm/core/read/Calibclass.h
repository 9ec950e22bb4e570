#pragma once
// The processing program's calibration holder and its choice of the
// calibration a survey is processed with.
//
// TCalib holds the record carried in the depth/time file (SurveyCalibration,
// filled from the ":CA" lines by the survey reader), the record loaded from
// the tool's calibration files (DiskCalibration) and the one chosen for
// processing (ActiveRecord). Station math and fits read only ActiveRecord.
#include "brantholm/core/read/Calibrationuse.h"
#include "lib/common/NQ5Calib.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>

// What the calibration choice needs from the survey being opened.
struct TCalibrationChoice {
    QString CalibrationFolder;              // the common application-data folder (TempFilesPath)
    QString ToolSerialNumber;               // from the survey data file header; names the files
    bool SurveyCalibrationComplete = false; // all 41 ":CA" lines were read
    bool SurveyCalibrationDamaged = false;  // ":CA" lines were read that never made a whole record
    bool HasCalibrationOverride = false;    // command line: use the calibration from file
    int InstrumentType = 100;               // 101 R4, 102 R7, 103 R8, 104 R9
    bool QuietMode = false;                 // batch mode: boxes only logged, questions take Yes
    // Receives the debug-file text ('\n' line ends) when debug output is on and
    // the debug file is open; empty otherwise.
    std::function<void(const QByteArray &)> DebugOutput;    // Where the survey's calibration stands: the depth/time file and, per
    // ":CA" chunk (index chunk - 1), the number of the line that carried it.
    QString DepthFileName;
    QList<int> CalibrationChunkLines;
};

class TCalib {
public:
    TCalib();
    // ActiveRecord points into the object itself: no copies.
    TCalib(const TCalib &) = delete;
    TCalib &operator=(const TCalib &) = delete;

    CALIBRATION_RECORD_TYPE *ActiveRecord = nullptr; // null until a survey's calibration is chosen
    CALIBRATION_RECORD_TYPE DiskCalibration;
    CALIBRATION_RECORD_TYPE SurveyCalibration;
    bool Quiet = false;       // no dialogs in the file choice (quiet batch switch)
    uint32_t FillerState = 0; // filler generator of records read from ".cal"/".bin" files
    bool DiskCalibrationFound = false;       // and not refused
    bool SurveyCalibrationUsable = false;    // the ":CA" lines gave a calibration that was not refused
    bool SurveyCalibrationRefused = false;   // the ":CA" lines were refused, whole or not
    bool DiskCalibrationRefused = false;     // the calibration file was found and refused
    QString DiskCalibrationFile; // the file DiskCalibration was read from
    CalibrationFileUpdate DiskFileUpdate; // what the files need once DiskCalibration is judged sound

    void SetQuiet(bool quiet) { Quiet = quiet; }
    void UseSurveyCalibration() { ActiveRecord = &SurveyCalibration; }
    void UseDiskCalibration() { ActiveRecord = &DiskCalibration; }

    // The tool's calibration files in `folder` (see ::LoadCalibration): 0
    // loaded into `record`, 1 none found, 2 error with `message` set. Never
    // looks for an old ".bin" file unless `allowOldBinary`.
    int LoadCalibration(const QString &folder, const QString &serial, QString &message, bool allowOldBinary,
                        bool deleteSuperseded, CALIBRATION_RECORD_TYPE &record);

    // Chooses the calibration of the survey being opened: loads the disk
    // calibration, reconciles it with the survey's, applies the command-line
    // override and the "R" negation of the gyro cosines. A calibration that
    // cannot process the survey's data (CalibrationFaultFor) is refused with
    // its file, where in it and why, and counts as none. 0 a calibration is
    // active; 203 none (usable) exists; 204 the command line asked for the
    // disk calibration and there is none (usable); -1 failure (an invalid
    // instrument type has ended the program through ProgramExit(112)).
    int iLoadToolCalibration(const TCalibrationChoice &choice);

    // Judges the chosen calibration by what it makes of the survey's still
    // readings (StillReadingFault): one that gives readings no tool at rest
    // can give is refused with its file and reason, and the other one is
    // used when it is sound. 0 a calibration is active; 203 none is left;
    // 204 the command line asked for the disk calibration and it was
    // refused; -1 failure.
    int iJudgeByStillReadings(const TCalibrationChoice &choice, const std::vector<StillReading> &readings,
                              bool ignoreZ);

    // Brings the tool's calibration files up to date with the disk
    // calibration (the ".calb" file written, the ".cal" file it holds
    // deleted) unless it was refused; a failed write is said, and the
    // calibration still serves.
    void KeepDiskCalibration(const TCalibrationChoice &choice);

    // Points ActiveRecord at the survey's or the disk's calibration, asking
    // the user when they differ. 0 set; 1 neither exists.
    int iReconcileCalibration(bool surveyComplete, bool quiet);

    // Negates the y and z components of the active record's gyro direction
    // cosines in the triples of `instrumentType`. False (after the error box)
    // for a type outside 101 to 104.
    bool vNegateRCosines(int instrumentType, bool quiet);
};
