// Start Survey, calibration: which calibration the survey uses — the one
// stored in the tool, the one in the tool's calibration file, or a dummy one
// where the setup allows it — and bringing the tool or the file up to date.
#include "corvell/core/StartSteps.h"
#include "corvell/core/StartSurvey.h"
#include "lib/common/CalibrationDump.h"
#include "lib/common/Dialogs.h"

#include <cstring>

using namespace startsteps;

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);
const char *const kOwner = "TCorvellMainForm";

const QByteArray kDump("N");
constexpr char kPrompt = '>';
constexpr int32_t kDumpReplyMax = 8190;
// Shorter replies cannot hold the 3280 bytes of a record as hex.
constexpr size_t kDumpLeast = 6590;
// Tools from this firmware on send their calibration.
constexpr double kDumpFirmware = 3.7;

// Reads of the dump before one that stays short or malformed is taken as such.
constexpr int kDumpReads = 2;

// What the stages found out.
struct TCalibrationFindings {
    bool ToolCalibrationRead = false; // the tool's whole dump was parsed: its record is known
    bool ToolCalibrationPresent = false;
    bool FileCalibrationLoaded = false;
    bool StoreCalibrationInTool = false;
    bool WriteToolCalibrationFile = false;
};

void Notice(const QString &text) { ShowInformation(text, nullptr, QString(), false); }
bool Ask(const QString &text) { return ConfirmYesNo(text, nullptr, QString(), true, false); }

// The tool's own calibration; false to abort. A reply that the line cut short
// or garbled is read once more; one that stays short leaves the record
// unknown, which is not a tool without calibration, and one that stays
// malformed ends the start.
bool ReadToolCalibration(TSurveyStart &start, TCalibrationFindings &found)
{
    TToolContact &tool = start.Tool;
    TFieldCalibrations &calibrations = start.Calibrations;
    SetStatus(start, QStringLiteral("Downloading calibration (about 12 sec)"), true);
    const int32_t timeoutMs = CalibrationDumpTimeoutMs(tool.Serial.BaudRate, start.Times.CalibrationLeastMs);
    for (int read = 1;; ++read) {
        if (tool.Serial.iCaptureNCharsToBufferUntilTermination(kDump, kPrompt, timeoutMs, tool.ReplyBuffer,
                                                                kDumpReplyMax)
            != 0) {
            ShowExchangeErrorAt(&tool.Serial, NoResponseText(), kSource, __LINE__);
            return false;
        }
        const size_t length = strnlen(tool.ReplyBuffer.data(), tool.ReplyBuffer.size());
        const bool last = read == kDumpReads;
        if (length < kDumpLeast) {
            if (last) {
                ShowErrorAt(QStringLiteral("Calibration from tool incomplete. Using calibration from file."), kSource,
                            __LINE__, false);
                return true;
            }
            LogToFile(QStringLiteral("Calibration from tool incomplete (%1 characters). Reading it again.").arg(length),
                      kSource, __LINE__, MaxLogSize);
            continue;
        }
        FillCalibration(calibrations.ToolCalibration, 0xFF);
        AdlerSums sums;
        if (!ParseCalibrationDump(QByteArrayView(tool.ReplyBuffer.data(), static_cast<qsizetype>(length)),
                                  calibrations.ToolCalibration, sums))
            break;
        if (last) {
            // The start ends: the operator is told why, as for every other abort.
            ShowError(QStringLiteral("Malformed calibration received from tool."), false);
            return false;
        }
        LogToFile(QStringLiteral("Calibration from tool malformed. Reading it again."), kSource, __LINE__,
                  MaxLogSize);
    }
    found.ToolCalibrationRead = true;
    found.ToolCalibrationPresent = !HoldsNoCalibration(calibrations.ToolCalibration);
    Step(start);
    return true;
}

CalibrationFileOptions FileOptions(const TSurveyStart &start)
{
    CalibrationFileOptions options;
    options.AllowOldBinary = false;
    options.DeleteSuperseded = start.Setup.DeleteASCIICalfile;
    options.Quiet = false;
    return options;
}

// The calibration file, or the tool's record, or a dummy file; false to abort.
bool ChooseCalibration(TSurveyStart &start, TCalibrationFindings &found)
{
    TFieldCalibrations &calibrations = start.Calibrations;
    const QString serial = SerialText(start);
    SeedFiller(calibrations.FillerState, serial);
    QString message;
    if (LoadCalibration(TempFilesPath, serial, message, FileOptions(start), calibrations.FillerState,
                        calibrations.DiskCalibration)
        == CALIBRATION_LOADED) {
        found.FileCalibrationLoaded = true;
        calibrations.ActiveCalibration = &calibrations.DiskCalibration;
        return true;
    }
    if (found.ToolCalibrationPresent) {
        calibrations.ActiveCalibration = &calibrations.ToolCalibration;
        Notice(QStringLiteral("No calibration file for this instrument found. Creating file from calibration stored "
                              "on tool."));
        found.WriteToolCalibrationFile = true;
        return true;
    }
    Notice(message);
    if (!start.Setup.AllowDummyCal) {
        ShowError(QStringLiteral("Since there was no calibration found stored on the tool or on the computer, a survey "
                                 "cannot be performed."),
                  false);
        return false;
    }
    QString dummy = DummyCalibrationR7();
    if (!Ask(QStringLiteral("Cannot find calibration in tool. Will use dummy calibration. Is this an R7 tool?")))
        dummy = Ask(QStringLiteral("Is this an R6 tool?")) ? DummyCalibrationR6() : DummyCalibrationR4();
    QString dummyMessage;
    if (LoadCalibration(TempFilesPath, dummy, dummyMessage, FileOptions(start), calibrations.FillerState,
                        calibrations.DiskCalibration)
        != CALIBRATION_LOADED) {
        ShowError(QStringLiteral("Could not find dummy calibration files QX1-00R4, QX1-00R6 or QX1-00R7."), false);
        return false;
    }
    calibrations.ActiveCalibration = &calibrations.DiskCalibration;
    return true;
}

// Tool and file both found: which to use, and what to bring up to date.
void Reconcile(TSurveyStart &start, TCalibrationFindings &found)
{
    TFieldCalibrations &calibrations = start.Calibrations;
    CALIBRATION_RECORD_TYPE *const tool = &calibrations.ToolCalibration;
    CALIBRATION_RECORD_TYPE *const disk = &calibrations.DiskCalibration;
    if (!found.ToolCalibrationRead) {
        // What the tool holds is unknown: the file serves this survey, and
        // nothing is stored over the tool's record.
        calibrations.ActiveCalibration = disk;
        Notice(QStringLiteral("The tool's calibration could not be read; it was left as it is."));
        return;
    }
    if (!found.ToolCalibrationPresent) {
        // The tool holds none: it gets the file's.
        found.StoreCalibrationInTool = true;
        calibrations.ActiveCalibration = disk;
        return;
    }
    const QString fromFile = QStringLiteral("Using calibration from file.");
    const QString fromTool = QStringLiteral("Using calibration from instrument.");
    switch (CompareCalibrations(*tool, *disk)) {
    case CALIBRATIONS_SAME:
        calibrations.ActiveCalibration = tool;
        break;
    case CALIBRATION_FIRST_OLDER:
        if (Ask(QStringLiteral("The calibration found in the instrument is older than the one on file. Should I use "
                               "the calibration from the file?"))) {
            calibrations.ActiveCalibration = disk;
            Notice(fromFile);
            found.StoreCalibrationInTool = Ask(QStringLiteral("Should I update the calibration in the tool?"));
        } else {
            calibrations.ActiveCalibration = tool;
            Notice(fromTool);
        }
        break;
    case CALIBRATION_FIRST_NEWER:
        if (Ask(QStringLiteral("The calibration found on file is older than the one in the instrument. Should I use "
                               "the calibration from the instrument?"))) {
            calibrations.ActiveCalibration = tool;
            found.WriteToolCalibrationFile = true;
            Notice(QStringLiteral("Using calibration from instrument and updating calibration on file."));
        } else {
            calibrations.ActiveCalibration = disk;
            Notice(fromFile);
        }
        break;
    case CALIBRATIONS_DIFFER_SAME_STAMP:
        if (Ask(QStringLiteral("The calibrations found on file and in the instrument are different, but they have the "
                               "same time stamp. Should I use the calibration from the file?"))) {
            calibrations.ActiveCalibration = disk;
            Notice(fromFile);
        } else {
            calibrations.ActiveCalibration = tool;
            Notice(fromTool);
        }
        break;
    default:
        calibrations.ActiveCalibration = disk;
        break;
    }
}

// Brings the tool or the file up to date; false to abort.
bool Update(TSurveyStart &start, const TCalibrationFindings &found)
{
    TFieldCalibrations &calibrations = start.Calibrations;
    if (found.StoreCalibrationInTool
        && iStoreCalibration(start.Tool.Serial, *calibrations.ActiveCalibration,
                             [&start](const QString &text, bool blink) { SetStatus(start, text, blink); },
                             start.Times.Store)
               != 0)
        return false;
    if (found.WriteToolCalibrationFile) {
        const QString serial = SerialText(start);
        QString reason;
        if (SaveCalibrationFile(TempFilesPath, serial, calibrations.ToolCalibration, &reason)
            != CalibrationSave::Saved) {
            LogToFile(reason, kSource, __LINE__, MaxLogSize);
            ShowError(QStringLiteral("Cannot create calibration file ")
                          + CalibrationFilePath(TempFilesPath, serial, u".calb"),
                      false);
            return false;
        }
    }
    Step(start);
    return true;
}

} // namespace

int32_t CalibrationDumpTimeoutMs(int32_t baud, int32_t leastMs)
{
    return LineTimeoutMs(kDumpReplyMax, baud, leastMs);
}

bool bReconcileCalibration(TSurveyStart &start)
{
    // A step that fails with an exception is reported, and the next one runs.
    TCalibrationFindings found;
    bool asksTool = false;
    try {
        SetStatus(start, QStringLiteral("Check calibration"));
        asksTool = start.Tool.FirmwareVersion >= kDumpFirmware;
        if (!asksTool)
            Step(start);
        else if (!ReadToolCalibration(start, found))
            return false;
    }
    VORTREL_CATCH(kOwner)
    try {
        if (!ChooseCalibration(start, found))
            return false;
    }
    VORTREL_CATCH(kOwner)
    try {
        if (found.FileCalibrationLoaded && asksTool)
            Reconcile(start, found);
    }
    VORTREL_CATCH(kOwner)
    try {
        return Update(start, found);
    }
    VORTREL_CATCH(kOwner)
    return true;
}
