// The stop and download exchange and the survey data file it writes.
#include "corvell/core/StopDownload.h"
#include "platform/InputFile.h"

#include "corvell/core/SurveyState.h"
#include "corvell/core/ToolIdentify.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/Settings.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);
const char *const kOwner = "TCorvellMainForm";

const QByteArray kStop("!");
const QByteArray kHighSpeed("\x10", 1);
const QByteArray kSpeedDigit("X0");
const QByteArray kRequestSurvey("V");
const QByteArray kEnd("R");
constexpr char kPrompt = '>';
constexpr int32_t kEndPauseMs = 10;
// A tool still sending after this many stops is asked for the survey all the same.
constexpr int kSettleRounds = 16;

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

template <typename Hook, typename... Args>
void Call(const Hook &hook, Args &&...args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

// What the serial link writes the survey stream into: the capture file, and
// the stream check on the way.
class TCheckedCapture final : public QIODevice {
public:
    TCheckedCapture(QFileDevice &file, TSurveyStreamCheck &check) : file_(file), check_(check)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        check_.Feed(data, size);
        // Each chunk reaches the file at once, straight to the system (so a
        // failure keeps the system's own reason): a download that ends with
        // the program leaves all that had come.
        const int error = platform::WriteWhole(file_.handle(), QByteArrayView(data, size));
        if (error == 0)
            return size;
        // The file is no survey from here on (the stream goes on to its end,
        // so the tool is left as after any download); the end of the download
        // tells the operator. Later chunks may go in again (room was made):
        // the file would have a gap.
        if (failure_.isEmpty()) {
            failure_ = QString::fromLocal8Bit(std::strerror(error));
            Log(QStringLiteral("Writing the survey data failed after %1 bytes: ").arg(check_.Bytes() - size)
                    + failure_,
                __LINE__);
        }
        return -1;
    }

public:
    // Why a chunk did not reach the file whole ("" when each did).
    const QString &Failure() const { return failure_; }

private:
    QFileDevice &file_;
    TSurveyStreamCheck &check_;
    QString failure_;
};

// Opens the capture file: a temporary file beside the survey data file, left
// there when the program ends during the download.
bool OpenCaptureFile(TDownloadState &state, const QString &path, QString *reason)
{
    state.SurveyDataFile = std::make_unique<platform::ReplacingFile>(path, QStringLiteral(".part"),
                                                                     platform::ReplacingFile::Abandoned::Kept);
    if (!state.SurveyDataFile->Create(QIODevice::Unbuffered)) {
        *reason = state.SurveyDataFile->Reason();
        state.SurveyDataFile.reset();
        return false;
    }
    state.StreamCheck = TSurveyStreamCheck();
    state.CheckedCapture = std::make_unique<TCheckedCapture>(*state.SurveyDataFile, state.StreamCheck);
    return true;
}

// What becomes of a capture file.
enum class Keep {
    Replacing,     // renamed over the survey data file (a whole stream)
    Beside,        // renamed to the first free damaged-stream name; removed when empty
    BesideStopped, // the same, under the first free name of a stream the operator stopped
    BesideOtherTool, // the same, under the first free name of another tool's stream
};

// Moves `temporary` to the first free name `kept` gives for the survey
// `name` in `folder` (a rename never replaces a file there: never over
// another kept stream). "" when it could not.
QString KeepBeside(const QString &temporary, const QString &folder, const QString &name,
                   QString (*kept)(const QString &, const QString &, int) = DamagedStreamPath)
{
    for (int n = 1; n < 1000; ++n) {
        const QString path = kept(folder, name, n);
        if (!platform::FileExists(path)
            && std::rename(platform::FileNameBytes(temporary).constData(), platform::FileNameBytes(path).constData())
                   == 0)
            return path;
    }
    return QString();
}

// Ends the capture file as `keep` says. False when a kept stream could not
// be written or put in place (then it is removed and nothing else changes);
// `keptAs`: where it went ("" when nothing was kept).
bool FinishCaptureFile(TDownloadState &state, Keep keep, QString *keptAs = nullptr, QString *reason = nullptr)
{
    const QString captureFailure =
        state.CheckedCapture ? static_cast<const TCheckedCapture &>(*state.CheckedCapture).Failure() : QString();
    state.CheckedCapture.reset();
    std::unique_ptr<platform::ReplacingFile> file = std::move(state.SurveyDataFile);
    if (!file)
        return true;
    if (keep == Keep::Replacing && !captureFailure.isEmpty()) {
        // A chunk that did not reach the file whole: the file is no survey,
        // even where the disk took the later ones.
        const bool finished = file->Finish();
        if (finished)
            platform::RemoveFile(file->TemporaryName());
        if (reason)
            *reason = finished ? captureFailure : file->Reason();
        return false;
    }
    const bool empty = file->size() == 0;
    const bool written = keep == Keep::Replacing ? file->Commit() : file->Finish();
    if (!written) {
        if (reason)
            *reason = file->Reason();
        return false;
    }
    if (keep == Keep::Replacing) {
        if (keptAs)
            *keptAs = SurveyDataFilePath(state);
        return true;
    }
    const QString temporary = file->TemporaryName();
    if (empty) {
        platform::RemoveFile(temporary);
        return true;
    }
    const QString path = KeepBeside(temporary, state.DataDirectory, state.MasterSurveyName,
                                    keep == Keep::BesideStopped     ? StoppedStreamPath
                                    : keep == Keep::BesideOtherTool ? OtherToolStreamPath
                                                                    : DamagedStreamPath);
    if (path.isEmpty()) {
        platform::RemoveFile(temporary);
        return false;
    }
    if (keptAs)
        *keptAs = path;
    return true;
}

// What to do about a survey that is still in the tool, by what went wrong:
// the line, the data folder's file, or the disk under it.
const QString kLineAdvice = QStringLiteral("check the cable and the port and download again (Tools|Operation|Download "
                                           "Again), possibly at slow speed (Options|Download).");
const QString kFolderAdvice = QStringLiteral("check that the data folder can take the file, or choose another folder, "
                                             "and download again (Tools|Operation|Download Again).");
const QString kRoomAdvice = QStringLiteral("make room on the disk of the data folder, or choose another folder, and "
                                           "download again (Tools|Operation|Download Again).");

QString StillInToolText(const QString &advice) { return QStringLiteral("The survey is still in the tool: ") + advice; }

// What the operator is told of a survey that did not reach its file: that the
// survey data file stays as it was, where what came is (`whatArrived`), and
// that the survey is still to be downloaded, and how.
QString NotWrittenText(const QString &path, bool hadEarlierFile, const QString &whatArrived,
                       const QString &advice = kLineAdvice)
{
    return QStringLiteral("\"") + path + QStringLiteral("\"")
           + (hadEarlierFile ? QStringLiteral(" was left as it was. ") : QStringLiteral(" was not written. "))
           + whatArrived + StillInToolText(advice);
}

// The operator stopped the exchanges with the tool (to close the program).
bool StoppedByOperator(const TDownloadState &state) { return state.Serial.WaitsAbandoned(); }

// The tool did not answer, its port failed, or the operator stopped the exchange.
void ShowNoResponse(const TDownloadState &state, unsigned line)
{
    if (StoppedByOperator(state))
        ShowInformation(StoppedByOperatorText(), nullptr, QString(), false);
    else
        ShowErrorAt(NoAnswerText(state.Serial), kSource, line, false);
}

const QString kAgainAdvice = QStringLiteral("download it again (Tools|Operation|Download Again).");

// The tool fell silent before the stream's closing '>' (or never began it),
// the port failed, or the operator stopped the download: what came is kept
// beside the survey data file, and the operator told how far the stream came
// after the no-response text or the port's failure (or that he stopped it).
void BrokenOff(TDownloadState &state, bool hadEarlierFile, unsigned line)
{
    const QString path = SurveyDataFilePath(state);
    QString keptAs;
    QString failure;
    const bool kept =
        FinishCaptureFile(state, StoppedByOperator(state) ? Keep::BesideStopped : Keep::Beside, &keptAs, &failure);
    const int64_t bytes = state.StreamCheck.Bytes();
    const QString howFar = bytes == 0 ? QStringLiteral("No survey data arrived, so ")
                                      : QStringLiteral("The survey data stopped after %1 bytes (%2 records), so ")
                                            .arg(bytes)
                                            .arg(state.StreamCheck.Records());
    const QString whatArrived = WhatArrivedText(kept, keptAs, failure);
    if (StoppedByOperator(state)) {
        Log(QStringLiteral("Survey download stopped by the operator after %1 bytes").arg(bytes), line);
        ShowInformation(QStringLiteral("The download was stopped by the operator.\n") + howFar
                            + NotWrittenText(path, hadEarlierFile, whatArrived, kAgainAdvice),
                        nullptr, QString(), false);
        return;
    }
    Log(QStringLiteral("Survey stream broke off after %1 bytes").arg(bytes), line);
    ShowErrorAt(NoAnswerText(state.Serial) + QLatin1Char('\n') + howFar + NotWrittenText(path, hadEarlierFile, whatArrived),
                kSource, line, false);
}

// The operator stopped the download before the survey was asked for: the
// survey data file is as it was, the survey still owed.
void StoppedBeforeRequest(TDownloadState &state)
{
    Log(QStringLiteral("Survey download stopped by the operator before the request"), __LINE__);
    const QString path = SurveyDataFilePath(state);
    ShowInformation(QStringLiteral("The download was stopped by the operator before the survey was asked for, so ")
                        + NotWrittenText(path, platform::FileExists(path), QString(), kAgainAdvice),
                    nullptr, QString(), false);
}

// The survey data file the stopped survey still owes ("" none).
void MarkDownloadDue(platform::Settings *surveyIni, const QString &path)
{
    if (surveyIni)
        surveyIni->WritePath(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), path);
}

// The tool may still be sending the rest of a survey whose download ended
// with the program: then more comes after the answer to the stop. Whatever
// arrives before the line has been quiet for QuietMs is dropped, and each
// reply that ends in it is followed by another stop, until the tool is
// quiet. False when the tool stops answering the stop.
bool SettleLine(TDownloadState &state)
{
    TFormSerial &serial = state.Serial;
    state.DownloadMode = 0; // what arrives meanwhile goes nowhere
    for (int round = 0; round < kSettleRounds; ++round) {
        if (serial.iCaptureDataToFileUntilTermination(QByteArray(), kPrompt, state.QuietMs) != 0)
            return true;
        Log(QStringLiteral("More from the tool after its stop: stopped again"), __LINE__);
        if (serial.iWaitForChar(kStop, kPrompt, 0, state.StopTimeoutMs) != 1)
            return false;
    }
    return true;
}

// The serial number on the ":SN" line of the survey's depth/time file ("":
// no file, or no such line among its header lines).
QByteArray SurveyToolSerial(const TDownloadState &state)
{
    QFile file(state.DataDirectory + state.MasterSurveyName + QStringLiteral(".dth"));
    QString reason;
    if (!OpenInputFile(file, DEPTH_TIME_FILE, &reason))
        return {};
    const QByteArray tag(":SN ");
    for (int n = 0; n < 64 && !file.atEnd(); ++n) {
        const QByteArray line = file.readLine(256);
        if (line.startsWith(tag))
            return line.mid(tag.size()).trimmed();
    }
    return {};
}

// The survey data file could not be made: the survey was not asked for.
void ShowCannotOpen(const QString &path, const QString &reason, unsigned line)
{
    QString text = QStringLiteral("Cannot open output data file ") + path;
    if (!reason.isEmpty())
        text += QStringLiteral(": ") + reason;
    if (!text.endsWith(QLatin1Char('.')))
        text += QLatin1Char('.');
    ShowErrorAt(text + QLatin1Char('\n') + StillInToolText(kFolderAdvice), kSource, line, false);
}

// Steps after the stop: the file, the optional rate change, the request and the
// capture. False when the program must close (no "R" then).
bool DownloadStopped(TDownloadState &state, bool highSpeed)
{
    TFormSerial &serial = state.Serial;
    const QString path = SurveyDataFilePath(state);
    if (!SettleLine(state)) {
        ShowNoResponse(state, __LINE__);
        return true;
    }
    if (StoppedByOperator(state)) {
        StoppedBeforeRequest(state);
        return true;
    }
    if (const QString problem = SurveyFileNameProblem(state.MasterSurveyName); !problem.isEmpty()) {
        ShowCannotOpen(path, problem, __LINE__);
        return true;
    }
    const bool hadEarlierFile = platform::FileExists(path);
    if (hadEarlierFile
        && !ConfirmYesNo(QStringLiteral("Data file \"") + path + QStringLiteral("\" already exists. OK to overwrite?"),
                         nullptr, QString(), false, false))
        return true;

    // Only a whole stream becomes the survey data file; whatever else came is kept beside it.
    if (QString reason; !OpenCaptureFile(state, path, &reason)) {
        ShowCannotOpen(path, reason, __LINE__);
        return true;
    }
    Call(state.Hooks.ResetProgressBar);

    if (highSpeed) {
        serial.iWaitForChar(kHighSpeed, 0, 0, state.PauseMs);
        serial.BaudRate = kHighSpeedBaud;
        if (serial.ChangeBaud() != 0) {
            FinishCaptureFile(state, Keep::Beside); // nothing came: nothing is kept
            ShowErrorAt(QStringLiteral("Error adjusting baud rate. Abort."), kSource, __LINE__, false);
            Call(state.Hooks.CloseMainWindow);
            return false;
        }
        serial.iWaitForChar(kStop, 0, 0, state.PauseMs);
        serial.iWaitForChar(kSpeedDigit, 0, 0, state.PauseMs);
    }
    if (state.DebugShowing)
        Call(state.Hooks.SetDebugMemoVisible, false);

    if (serial.iWaitForChar(kRequestSurvey, kPrompt, 0, state.RequestTimeoutMs) != 1) {
        BrokenOff(state, hadEarlierFile, __LINE__);
        return true;
    }
    const QByteArray block = HoleNameBlock(state.MasterSurveyName);
    Call(state.Hooks.SetStatus, QStringLiteral("Starting data download..."));
    state.RecordCount = 0;
    Call(state.Hooks.OpenProgress, DownloadProgressText(state.HardwareRevision));

    state.DownloadMode = CAPTURE_SURVEY_DATA;
    const bool ended = serial.iCaptureDataToFileUntilTermination(block, kPrompt, state.SilenceTimeoutMs) == 0;
    if (!ended) {
        Call(state.Hooks.CloseProgress);
        BrokenOff(state, hadEarlierFile, __LINE__);
        return true;
    }
    const TSurveyStreamCheck::Outcome outcome = state.StreamCheck.Finish();
    // A survey of the same name from another tool on the same port (a tool
    // swapped on the adapter) is no survey of this one's tool.
    const QByteArray surveyTool = SurveyToolSerial(state);
    const QByteArray streamTool = state.StreamCheck.SerialNumber();
    const bool otherTool = outcome == TSurveyStreamCheck::Outcome::Complete && !surveyTool.isEmpty()
                           && streamTool != surveyTool;
    if (outcome == TSurveyStreamCheck::Outcome::Complete && !otherTool)
        Call(state.Hooks.SetStatus, QStringLiteral("Data collection done..."));
    QString keptAs;
    QString reason;
    // No survey: the lone '>' is nothing to keep.
    if (outcome == TSurveyStreamCheck::Outcome::NoSurvey)
        state.SurveyDataFile->resize(0);
    const bool written = FinishCaptureFile(state,
                                           otherTool                                                ? Keep::BesideOtherTool
                                           : outcome == TSurveyStreamCheck::Outcome::Complete ? Keep::Replacing
                                                                                              : Keep::Beside,
                                           &keptAs, &reason);
    Call(state.Hooks.CloseProgress);
    if (otherTool) {
        Log(QStringLiteral("Survey stream of tool ") + QString::fromLatin1(streamTool)
                + QStringLiteral(" where the survey's tool is ") + QString::fromLatin1(surveyTool),
            __LINE__);
        ShowError(QStringLiteral("The survey data came from the tool ") + QString::fromLatin1(streamTool)
                      + QStringLiteral(", not from this survey's tool ") + QString::fromLatin1(surveyTool)
                      + QStringLiteral(" (the tool on the port may have been changed), so ")
                      + NotWrittenText(path, hadEarlierFile, WhatArrivedText(written, keptAs, reason),
                                       QStringLiteral("connect the tool ") + QString::fromLatin1(surveyTool)
                                           + QStringLiteral(" and download it again (Tools|Operation|Download "
                                                            "Again).")),
                  false);
        return true;
    }
    switch (outcome) {
    case TSurveyStreamCheck::Outcome::Complete:
        if (!written) {
            // The whole survey came, but the disk did not take it (full, or failing).
            ShowErrorAt(QStringLiteral("Writing the survey data failed (") + reason + QStringLiteral("), so ")
                            + NotWrittenText(path, hadEarlierFile, QString(), kRoomAdvice),
                        kSource, __LINE__, false);
            break;
        }
        MarkDownloadDue(state.SurveyIni, QString());
        ShowInformation(QStringLiteral("Data collected. Tool has been turned off and may be disconnected."), nullptr,
                        QString(), false);
        break;
    case TSurveyStreamCheck::Outcome::NoSurvey:
        ShowError(QStringLiteral("The tool holds no survey named \"") + state.MasterSurveyName.trimmed()
                      + QStringLiteral("\": nothing was downloaded and the survey is still to be downloaded. Check "
                                       "the survey's name and download it with Download Again (Tools|Operation)."),
                  false);
        break;
    case TSurveyStreamCheck::Outcome::Damaged:
        ShowError(QStringLiteral("The survey data from the tool arrived damaged at byte %1 (line %2: %3), so ")
                          .arg(state.StreamCheck.DamageOffset())
                          .arg(state.StreamCheck.DamageLine())
                          .arg(state.StreamCheck.DamageText())
                      + NotWrittenText(path, hadEarlierFile, WhatArrivedText(written, keptAs, reason)),
                  false);
        break;
    }
    return true;
}

} // namespace

int32_t TDownloadCaptureHost::DownloadMode() const { return state_.DownloadMode; }

QIODevice *TDownloadCaptureHost::CaptureFile(int32_t downloadMode)
{
    return downloadMode == CAPTURE_SURVEY_DATA ? state_.CheckedCapture.get() : nullptr;
}

void TDownloadCaptureHost::CountRecord()
{
    ++state_.RecordCount;
    Call(state_.Hooks.CountProgressRecord);
}

TDownloadState::TDownloadState(TFormSerial &serial, platform::Settings *surveyIni) : Serial(serial), SurveyIni(surveyIni)
{
    Serial.SetHost(&Host);
}

TDownloadState::~TDownloadState() { Serial.SetHost(nullptr); }

QByteArray HoleNameBlock(const QString &masterSurveyName)
{
    return (masterSurveyName.trimmed() + QString(kHoleNameBlockSize, QLatin1Char(' ')))
        .toUtf8()
        .left(kHoleNameBlockSize);
}

QString DownloadProgressText(uint16_t hardwareRevision)
{
    return hardwareRevision < 7 ? QStringLiteral("Each record represents 5s survey time.")
                                : QStringLiteral("Each record represents 0.1s survey time.");
}

QString SurveyFileNameProblem(const QString &masterSurveyName)
{
    if (masterSurveyName.isEmpty())
        return QStringLiteral("The survey has no name.");
    if (masterSurveyName == QStringLiteral(".") || masterSurveyName == QStringLiteral(".."))
        return QStringLiteral("The survey name is no file name.");
    for (const QChar c : masterSurveyName)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.category() == QChar::Other_Control)
            return QStringLiteral("The survey name holds a character a file name cannot hold.");
    return {};
}

QString SurveyDataFilePath(const TDownloadState &state)
{
    return SurveyDataFilePath(state.DataDirectory, state.MasterSurveyName);
}

QString SurveyDataFilePath(const QString &dataDirectory, const QString &masterSurveyName)
{
    return dataDirectory + masterSurveyName + QStringLiteral(".sry");
}

void MarkSurveyStopped(platform::Settings *surveyIni, const QString &surveyDataFile)
{
    MarkDownloadDue(surveyIni, surveyDataFile);
    if (surveyIni)
        surveyIni->WriteBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive), false);
}

QString WhatArrivedText(bool kept, const QString &keptAs, const QString &failure)
{
    if (!keptAs.isEmpty())
        return QStringLiteral("What arrived is kept in \"") + keptAs + QStringLiteral("\". ");
    if (kept)
        return {};
    return QStringLiteral("What arrived could not be kept")
           + (failure.isEmpty() ? QString() : QStringLiteral(" (") + failure + QLatin1Char(')')) + QStringLiteral(". ");
}

QString DamagedStreamPath(const QString &dataDirectory, const QString &masterSurveyName, int n)
{
    return dataDirectory + masterSurveyName + QStringLiteral("-damaged-%1.sry").arg(n);
}

QString StoppedStreamPath(const QString &dataDirectory, const QString &masterSurveyName, int n)
{
    return dataDirectory + masterSurveyName + QStringLiteral("-stopped-%1.sry").arg(n);
}

QString OtherToolStreamPath(const QString &dataDirectory, const QString &masterSurveyName, int n)
{
    return dataDirectory + masterSurveyName + QStringLiteral("-other-tool-%1.sry").arg(n);
}

QStringList KeepInterruptedCaptures(platform::Settings *surveyIni, const QString &dataDirectory)
{
    // ".sry", the temporary file's six characters, ".part".
    static const QString kSuffix = QStringLiteral(".sry.??????.part");
    QStringList folders;
    if (!dataDirectory.isEmpty())
        folders << QDir::cleanPath(dataDirectory);
    if (surveyIni) {
        const QString due =
            surveyIni->ReadPath(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), QString());
        if (!due.isEmpty())
            folders << platform::FolderOf(platform::AbsoluteFileName(due));
    }
    folders.removeDuplicates();
    const QRegularExpression capture = QRegularExpression::fromWildcard(QStringLiteral("*") + kSuffix);
    QStringList kept;
    QString told;
    for (const QString &folder : folders) {
        for (const QString &file : platform::FileNamesIn(folder)) {
            const QString name = file.chopped(std::min(file.size(), kSuffix.size()));
            if (!capture.match(file).hasMatch() || name.isEmpty())
                continue;
            const QString part = folder + QLatin1Char('/') + file;
            const qint64 size = platform::FileSize(part);
            if (size == 0) {
                platform::RemoveFile(part);
                continue;
            }
            const QString path = KeepBeside(part, folder + QLatin1Char('/'), name);
            Log(QStringLiteral("Capture of an interrupted download ") + part + QStringLiteral(" kept as ")
                    + (path.isEmpty() ? QStringLiteral("nothing (it stays)") : path),
                __LINE__);
            if (path.isEmpty())
                continue;
            kept << path;
            told += QStringLiteral("A download of the survey \"%1\" ended with the program before its data came "
                                   "whole: the %2 bytes that had arrived are kept in \"%3\"; the survey data file "
                                   "was not written from them.\n")
                        .arg(name)
                        .arg(size)
                        .arg(path);
        }
    }
    if (!told.isEmpty())
        ShowInformation(told + QStringLiteral("The survey is still in the tool: download it again (Tools|Operation|"
                                              "Download Again)."),
                        nullptr, QString(), false);
    return kept;
}

void vDownload(TDownloadState &state, bool highSpeed)
{
    TFormSerial &serial = state.Serial;
    bool sendEnd = false;
    try {
        Log(QStringLiteral("Enter vDownload"), __LINE__);
        ShowInformation(QStringLiteral("Connect probe to Serial port"), nullptr, QString(), false);
        Call(state.Hooks.SetBusyCursor, true);
        state.CommBusy = true;

        if (!serial.PortOpen && serial.OpenPort() != 0) {
            ShowError(QStringLiteral("Download not started"), false);
        } else {
            sendEnd = true;
            Call(state.Hooks.SetStatus, QStringLiteral("Stopping Survey in vDownload"));
            if (serial.iWaitForChar(kStop, kPrompt, 0, state.StopTimeoutMs) != 1) {
                ShowNoResponse(state, __LINE__);
            } else {
                // From the stop on the survey is owed until its file is complete.
                MarkSurveyStopped(state.SurveyIni, SurveyDataFilePath(state));
                state.SurveyRunning = false;
                Call(state.Hooks.SurveyStopped);
                sendEnd = DownloadStopped(state, highSpeed);
            }
        }
        if (sendEnd)
            serial.iWaitForChar(kEnd, 0, 0, kEndPauseMs);
    }
    VORTREL_CATCH(kOwner, FinishCaptureFile(state, Keep::Beside))
    serial.CloseComm();
    serial.BaudRate = state.SetupBaudRate;
    if (state.DebugShowing)
        Call(state.Hooks.SetDebugMemoVisible, true);
    Call(state.Hooks.SetBusyCursor, false);
    state.CommBusy = false;
}
