/*
 * Chooses the calibration record used to process a survey from two sources: the tool's calibration
 * file on disk and the calibration carried in the depth/time file. iLoadToolCalibration loads the
 * disk file and refuses either source that cannot serve the instrument type. It then either forces
 * the disk record (command-line override) or reconciles the two, possibly asking the user, and
 * leaves ActiveRecord pointing at the chosen one. iJudgeByStillReadings can later refuse the
 * active record against still readings and fall back to the other, and KeepDiskCalibration writes
 * pending file updates only after that judgement. The Found, Usable and Refused flags are the
 * state these steps share; 203, 204 and -1 are their failure results.
 */
#include "brantholm/core/read/Calibclass.h"

#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/core/data/StationType.h"
#include "brantholm/core/read/Calibrationuse.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"

namespace {

const QString Source = QStringLiteral("Calibclass");

QByteArray Separator()
{
    // Eighty asterisks and a newline, dividing the sections of the debug output.
    return QByteArray(80, '*') + '\n';
}

void Log(const QString &text, unsigned line)
{
    LogToFile(text, Source, line, MaxLogSize);
}

// Where the value at `offset` of a calibration stands in `file`: a line of a
// ".cal" text file, a byte of a binary one.
QString PlaceInFile(const CALIBRATION_RECORD_TYPE &record, int offset, const QString &file)
{
    const bool text = file.endsWith(QStringLiteral(".cal"));
    // A ".cal" file is located by text line when CalibrationTextLine gives one above 0, any other
    // file by byte offset; a negative offset, or a text line of 0, names only the file.
    const int line = text && offset >= 0 ? CalibrationTextLine(record, offset) : 0;
    if (line > 0)
        return QStringLiteral("Calibration line %1 of %2").arg(line).arg(file);
    if (offset >= 0 && !text)
        return QStringLiteral("Calibration %1 (byte %2)").arg(file).arg(offset);
    return QStringLiteral("Calibration ") + file;
}

// The same for the calibration carried by the depth/time file's ":CA" lines.
QString PlaceInDepthFile(int offset, const TCalibrationChoice &choice)
{
    // Offsets map to chunks of CALIBRATION_CHUNK_SIZE bytes, each with its recorded line in the
    // depth file. A negative offset, a chunk past the list, or a recorded line of 0 names only the
    // file.
    const int chunk = offset / CALIBRATION_CHUNK_SIZE;
    if (offset >= 0 && chunk < choice.CalibrationChunkLines.size() && choice.CalibrationChunkLines[chunk] > 0)
        return QStringLiteral("Calibration line %1 of %2").arg(choice.CalibrationChunkLines[chunk]).arg(choice.DepthFileName);
    return QStringLiteral("The calibration lines of ") + choice.DepthFileName;
}

// Why the calibration file the command line asked for cannot be used.
QString NoCalibrationFileText(const TCalibrationChoice &choice, bool refused)
{
    const QString serial = choice.ToolSerialNumber;
    const QString files = QStringLiteral(" (") + serial + QStringLiteral(".cal or ") + serial +
                          QStringLiteral(".calb) in ") + choice.CalibrationFolder;
    // refused separates a file that exists but failed judgement from an absent one; both wordings
    // name the .cal and .calb file names for the serial.
    return QStringLiteral("The calibration from file was asked for (/CF), but ") +
           (refused ? QStringLiteral("the calibration file of instrument ") + serial + files +
                          QStringLiteral(" was refused (see above)")
                    : QStringLiteral("there is no calibration file of instrument ") + serial + files) +
           QStringLiteral(". Cannot process data.");
}

// Why the survey cannot be processed when neither calibration serves.
QString NoUsableCalibrationText(const TCalibrationChoice &choice, bool refused, bool bothRefused)
{
    const QString start = QStringLiteral("No calibration for instrument ") + choice.ToolSerialNumber;
    const QString searched = QStringLiteral(" on disk (.cal or .calb file in ") + choice.CalibrationFolder +
                             QStringLiteral(") or in the depth file (.dth file). Cannot process data.");
    // refused false means nothing was found at all; bothRefused only switches the wording from one
    // refused calibration to several.
    if (!refused)
        return start + QStringLiteral(" found") + searched;
    return start + QStringLiteral(" that can process its data (") +
           (bothRefused ? QStringLiteral("the calibrations found were refused")
                        : QStringLiteral("the calibration found was refused")) +
           QStringLiteral(")") + searched;
}

// Refuses a calibration that cannot process the survey's data: says where
// and why (a box, or standard error in batch mode). True when refused.
bool bRefuseUnusable(const CALIBRATION_RECORD_TYPE &record, int instrumentType, bool quiet,
                     const std::function<QString(int)> &place)
{
    // fault.Offset locates the offending value, and place turns it into a line or byte description
    // for the file the record came from.
    const TCalibrationFault fault = CalibrationFaultFor(record, instrumentType);
    if (!fault.Found())
        return false;
    ShowError(place(fault.Offset) + QStringLiteral(" refused (") + fault.Reason +
                  QStringLiteral("): the survey's data cannot be processed with this calibration."),
              quiet);
    return true;
}

} // namespace

TCalib::TCalib()
{
    FillCalibration(DiskCalibration, 0xFF);
    FillCalibration(SurveyCalibration, 0xFF);
}

int TCalib::LoadCalibration(const QString &folder, const QString &serial, QString &message, bool allowOldBinary,
                            bool deleteSuperseded, CALIBRATION_RECORD_TYPE &record)
{
    // Pass-through to the free LoadCalibration with this object's Quiet and FillerState; unlike
    // iLoadToolCalibration it loads into the caller's record and collects no file name, pending
    // update or unreadable list.
    const CalibrationFileOptions options{
        .AllowOldBinary = allowOldBinary, .DeleteSuperseded = deleteSuperseded, .Quiet = Quiet};
    return ::LoadCalibration(folder, serial, message, options, FillerState, record);
}

int TCalib::iLoadToolCalibration(const TCalibrationChoice &choice)
{
    try {
        // DebugOutput is optional; without it every debug text is dropped.
        const auto debug = [&choice](const QByteArray &text) {
            if (choice.DebugOutput)
                choice.DebugOutput(text);
        };

        QString message;
        const CalibrationFileOptions options{.AllowOldBinary = false, .DeleteSuperseded = true, .Quiet = Quiet};
        // The files are brought up to date (KeepDiskCalibration) only once the
        // calibration has passed every judgement: one refused never becomes
        // the ".calb" file that a corrected ".cal" file would then lose to.
        // A file that cannot be read is refused as one refused for its values
        // is: the other file, when sound, serves.
        QStringList unreadable;
        const int loaded =
            ::LoadCalibration(choice.CalibrationFolder, choice.ToolSerialNumber, message, options, FillerState,
                              DiskCalibration, &DiskCalibrationFile, &DiskFileUpdate, &unreadable);
        // Only CALIBRATION_LOADED counts as found; every other result leaves the disk source
        // absent.
        DiskCalibrationFound = loaded == CALIBRATION_LOADED;
        for (const QString &refusal : unreadable)
            ShowErrorAt(refusal, Source, __LINE__, choice.QuietMode);
        // A calibration file that cannot be read was found and refused.
        bool diskRefused = loaded >= CALIBRATION_LOAD_ERROR;
        // Each unreadable-file message was already shown by the loop, so the summary message is
        // shown only when it is not one of them, avoiding the same box twice.
        if (diskRefused && !unreadable.contains(message))
            ShowErrorAt(message, Source, __LINE__, choice.QuietMode);

        debug(Separator());
        if (DiskCalibrationFound)
            debug("Calibration loaded from computer's common directory:\n" + CalibrationText(DiskCalibration));
        else
            debug("No calibration for this tool found in computer's common directory:\n");
        debug(Separator() + "Data records found:\n");

        // A calibration that cannot give what the survey needs counts as none.
        SurveyCalibrationRefused = choice.SurveyCalibrationDamaged;
        if (DiskCalibrationFound &&
            bRefuseUnusable(DiskCalibration, choice.InstrumentType, choice.QuietMode, [this](int offset) {
                return PlaceInFile(DiskCalibration, offset, DiskCalibrationFile);
            })) {
            DiskCalibrationFound = false;
            diskRefused = true;
        }
        // Only a complete survey calibration is checked; an incomplete one is unusable without
        // being refused, which changes the wording of the final error.
        SurveyCalibrationUsable = choice.SurveyCalibrationComplete;
        if (SurveyCalibrationUsable &&
            bRefuseUnusable(SurveyCalibration, choice.InstrumentType, choice.QuietMode,
                            [&choice](int offset) { return PlaceInDepthFile(offset, choice); })) {
            SurveyCalibrationUsable = false;
            SurveyCalibrationRefused = true;
        }
        // Stored only after both checks, so it covers an unreadable file as well as one refused
        // for its values.
        DiskCalibrationRefused = diskRefused;

        // With the override, the survey calibration is ignored even when usable; an absent or
        // refused disk calibration stops processing with 204 and no active record.
        if (choice.HasCalibrationOverride) {
            const QString overrideText = QStringLiteral("Calibration override - use the calibration from file.");
            Log(overrideText, __LINE__);
            debug(overrideText.toUtf8() + '\n');
            if (!DiskCalibrationFound) {
                const QString noneText = diskRefused ? QStringLiteral("... but the calibration from file was refused.")
                                                     : QStringLiteral("... but no calibration from file was found.");
                Log(noneText, __LINE__);
                debug(noneText.toUtf8() + '\n');
                ActiveRecord = nullptr;
                ShowError(NoCalibrationFileText(choice, diskRefused), choice.QuietMode);
                return 204;
            }
            UseDiskCalibration();
        } else if (iReconcileCalibration(SurveyCalibrationUsable, choice.QuietMode) != 0) {
            ActiveRecord = nullptr;
            ShowError(NoUsableCalibrationText(choice, diskRefused || SurveyCalibrationRefused,
                                              diskRefused && SurveyCalibrationRefused),
                      choice.QuietMode);
            return 203;
        }

        // The R-axis sign change is applied only to the record just chosen, after the choice; a
        // false return (unknown instrument) gives -1.
        if (UsesRAxes(*ActiveRecord) && !vNegateRCosines(choice.InstrumentType, choice.QuietMode))
            return -1;

        debug(Separator() + "Calibration used for processing:\n" + CalibrationText(*ActiveRecord) + Separator() +
              "Data records found:\n");
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return -1)
}

int TCalib::iJudgeByStillReadings(const TCalibrationChoice &choice, const std::vector<StillReading> &readings,
                                  bool ignoreZ)
{
    // Without an active record there is nothing to judge, and 0 is returned.
    if (!ActiveRecord)
        return 0;
    // The source is told by address: surveyActive is true only when ActiveRecord points at
    // SurveyCalibration.
    const bool surveyActive = ActiveRecord == &SurveyCalibration;
    const auto refuse = [&](bool survey) {
        const CALIBRATION_RECORD_TYPE &record = survey ? SurveyCalibration : DiskCalibration;
        const TCalibrationFault fault = StillReadingFault(record, readings, ignoreZ);
        if (!fault.Found())
            return false;
        // Offset -1 makes the place name only the file, since a still-reading fault points at no
        // single stored value.
        const QString place = survey ? PlaceInDepthFile(-1, choice) : PlaceInFile(record, -1, DiskCalibrationFile);
        ShowError(place + QStringLiteral(" refused (") + fault.Reason +
                      QStringLiteral("): the survey's data cannot be processed with this calibration."),
                  choice.QuietMode);
        if (survey) {
            SurveyCalibrationUsable = false;
            SurveyCalibrationRefused = true;
        } else {
            DiskCalibrationFound = false;
            DiskCalibrationRefused = true;
        }
        return true;
    };
    // Only the active record is judged first; the other is judged only when a fallback is needed.
    if (!refuse(surveyActive))
        return 0;
    ActiveRecord = nullptr;
    // Under the override, a refused disk calibration never falls back to the survey one.
    if (choice.HasCalibrationOverride) {
        ShowError(NoCalibrationFileText(choice, true), choice.QuietMode);
        return 204;
    }
    // For example, with the survey record refused and the disk file found, the disk record is
    // judged against the same readings. If it passes it becomes active; if it fails, or there is
    // no other source, the result is 203.
    const bool otherAvailable = surveyActive ? DiskCalibrationFound : SurveyCalibrationUsable;
    if (!otherAvailable || refuse(!surveyActive)) {
        ShowError(NoUsableCalibrationText(choice, true, DiskCalibrationRefused && SurveyCalibrationRefused),
                  choice.QuietMode);
        return 203;
    }
    if (surveyActive)
        UseDiskCalibration();
    else
        UseSurveyCalibration();
    // The newly active record gets the R-axis sign change here, since iLoadToolCalibration applied
    // it only to the record active at that time.
    if (UsesRAxes(*ActiveRecord) && !vNegateRCosines(choice.InstrumentType, choice.QuietMode))
        return -1;
    if (choice.DebugOutput)
        choice.DebugOutput(Separator() + "Calibration used for processing:\n" + CalibrationText(*ActiveRecord) +
                           Separator());
    return 0;
}

void TCalib::KeepDiskCalibration(const TCalibrationChoice &choice)
{
    // Nothing is written when no update is pending or the disk calibration is not found; refusal
    // clears DiskCalibrationFound, so a refused file is never written back.
    if (!DiskCalibrationFound || !DiskFileUpdate.Pending())
        return;
    QString message;
    if (UpdateCalibrationFiles(choice.CalibrationFolder, choice.ToolSerialNumber, DiskFileUpdate, message) != 0)
        ShowErrorAt(message, Source, __LINE__, choice.QuietMode);
}

int TCalib::iReconcileCalibration(bool surveyComplete, bool quiet)
{
    try {
        // Returns 1 when neither source is available; a single available source is used without
        // asking.
        if (!surveyComplete && !DiskCalibrationFound)
            return 1;
        if (!DiskCalibrationFound) {
            UseSurveyCalibration();
            return 0;
        }
        if (!surveyComplete) {
            UseDiskCalibration();
            return 0;
        }
        QString question;
        QString onNo;
        // With both sources available, identical records choose the survey one silently; otherwise
        // the user is asked, Yes keeping the survey calibration and No using the disk one with a
        // notice.
        switch (CompareCalibrations(SurveyCalibration, DiskCalibration)) {
        case CALIBRATIONS_SAME:
            UseSurveyCalibration();
            return 0;
        case CALIBRATION_FIRST_OLDER:
            question = QStringLiteral("Calibration on disk is more recent than calibration at time of survey.\n"
                                      "Use the calibration at time of survey? (recommended)");
            onNo = QStringLiteral("Using newer calibration stored on disk.");
            break;
        case CALIBRATION_FIRST_NEWER:
            question = QStringLiteral("Calibration on disk is older than calibration at time of survey.\n"
                                      "Use the calibration at time of survey? (recommended)");
            onNo = QStringLiteral("Using older calibration stored on disk.");
            break;
        // Any other comparison result, such as equal time stamps with different contents, gets the
        // generic question.
        default:
            question = QStringLiteral("Calibration on disk is different than calibration at time of survey, but "
                                      "with same time stamp.\nUse the calibration at time of survey? (recommended)");
            onNo = QStringLiteral("Using calibration stored on disk.");
            break;
        }
        if (ConfirmYesNo(question, nullptr, QString(), true, quiet)) {
            UseSurveyCalibration();
        } else {
            ShowInformation(onNo, nullptr, QString(), quiet);
            UseDiskCalibration();
        }
        return 0;
    }
    VORTREL_CATCH("TBrantholm", return -1)
}

bool TCalib::vNegateRCosines(int instrumentType, bool quiet)
{
    // Negates the second and third cosines of each row in use, on the active record only: three
    // three-sensor rows for R4, six rows for R7 and R8, seven for R9.
    CALIBRATION_RECORD_TYPE &r = *ActiveRecord;
    // By index: the record is packed, so no reference to its rows is formed.
    const auto negateThreeSensor = [&r](int k) {
        r.GyroCosines3[k][1] = -r.GyroCosines3[k][1];
        r.GyroCosines3[k][2] = -r.GyroCosines3[k][2];
    };
    const auto negateSensor = [&r](int k) {
        r.GyroCosines[k][1] = -r.GyroCosines[k][1];
        r.GyroCosines[k][2] = -r.GyroCosines[k][2];
    };
    switch (instrumentType) {
    case INSTRUMENT_R4:
        for (int k = 0; k < 3; ++k)
            negateThreeSensor(k);
        return true;
    case INSTRUMENT_R7:
    case INSTRUMENT_R8:
        for (int k = 0; k < 6; ++k)
            negateSensor(k);
        return true;
    case INSTRUMENT_R9:
        for (int k = 0; k < 7; ++k)
            negateSensor(k);
        return true;
    // An unknown instrument type is reported and ProgramExit is called with 112; false reaches the
    // caller only if ProgramExit returns.
    default:
        ShowErrorAt(QStringLiteral("Invalid data revision number - Internal error"), Source, __LINE__, quiet);
        ProgramExit(112);
        return false;
    }
}
