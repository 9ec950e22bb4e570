// The stop and download exchange and the survey data file it writes.
#include "corvell/core/StopDownload.h"

#include "corvell/core/SurveyState.h"
#include "corvell/core/ToolIdentify.h"
#include "lib/common/Dialogs.h"
#include "platform/Settings.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>
#include <cstdio>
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
    TCheckedCapture(QIODevice &file, TSurveyStreamCheck &check) : file_(file), check_(check)
    {
        open(QIODevice::WriteOnly | QIODevice::Unbuffered);
    }

protected:
    qint64 readData(char *, qint64) override { return -1; }
    qint64 writeData(const char *data, qint64 size) override
    {
        check_.Feed(data, size);
        return file_.write(data, size);
    }

private:
    QIODevice &file_;
    TSurveyStreamCheck &check_;
};

// Opens the capture file: a temporary file beside the survey data file.
bool OpenCaptureFile(TDownloadState &state, const QString &path)
{
    state.SurveyDataFile = std::make_unique<QTemporaryFile>(path + QStringLiteral(".XXXXXX.part"));
    state.SurveyDataFile->setAutoRemove(false);
    if (!state.SurveyDataFile->open()) {
        state.SurveyDataFile.reset();
        return false;
    }
    // A temporary file is the owner's alone; the survey data file is made as any new file is.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(state.SurveyDataFile->handle(), 0666 & ~mask);
    state.StreamCheck = TSurveyStreamCheck();
    state.CheckedCapture = std::make_unique<TCheckedCapture>(*state.SurveyDataFile, state.StreamCheck);
    return true;
}

// What becomes of a capture file.
enum class Keep {
    Nothing,      // removed
    Replacing,    // renamed over the survey data file
    Beside,       // renamed to the first free damaged-stream name
};

// Ends the capture file as `keep` says. False when a kept stream could not
// be written or put in place (then it is removed and nothing else changes);
// `keptAs`: where it went.
bool FinishCaptureFile(TDownloadState &state, Keep keep, QString *keptAs = nullptr)
{
    state.CheckedCapture.reset();
    std::unique_ptr<QTemporaryFile> file = std::move(state.SurveyDataFile);
    if (!file)
        return true;
    const QString temporary = file->fileName();
    const bool written = keep == Keep::Nothing
                         || (file->flush() && file->error() == QFileDevice::NoError && ::fsync(file->handle()) == 0);
    file->close();
    if (keep == Keep::Nothing || !written) {
        QFile::remove(temporary);
        return written;
    }
    if (keep == Keep::Replacing) {
        const QString path = SurveyDataFilePath(state);
        if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()) != 0) {
            QFile::remove(temporary);
            return false;
        }
        if (keptAs)
            *keptAs = path;
        return true;
    }
    // Never over another stream: each damaged one stays.
    for (int n = 1; n < 1000; ++n) {
        const QString path = DamagedStreamPath(state, n);
        if (!QFileInfo::exists(path) && QFile::rename(temporary, path)) {
            if (keptAs)
                *keptAs = path;
            return true;
        }
    }
    QFile::remove(temporary);
    return false;
}

void ShowNoResponse(unsigned line) { ShowErrorAt(NoResponseText(), kSource, line, false); }

// The survey data file the stopped survey still owes ("" none).
void MarkDownloadDue(TDownloadState &state, const QString &path)
{
    if (state.SurveyIni)
        state.SurveyIni->WriteString(CurrentSurveySection(), QLatin1String(SurveyValue::DownloadDue), path);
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

void ShowCannotOpen(const QString &path, unsigned line)
{
    ShowErrorAt(QStringLiteral("Cannot open output data file ") + path, kSource, line, false);
}

// Steps after the stop: the file, the optional rate change, the request and the
// capture. False when the program must close (no "R" then).
bool DownloadStopped(TDownloadState &state, bool highSpeed)
{
    TFormSerial &serial = state.Serial;
    const QString path = SurveyDataFilePath(state);
    if (!SettleLine(state)) {
        ShowNoResponse(__LINE__);
        return true;
    }
    if (!SurveyFileNameProblem(state.MasterSurveyName).isEmpty()) {
        ShowCannotOpen(path, __LINE__);
        return true;
    }
    const bool hadEarlierFile = QFileInfo::exists(path);
    if (hadEarlierFile
        && !ConfirmYesNo(QStringLiteral("Data file \"") + path + QStringLiteral("\" already exists. OK to overwrite?"),
                         nullptr, QString(), false, false))
        return true;

    // A download that does not come whole keeps what it got as the survey
    // data file only when there is none to keep.
    const Keep incomplete = hadEarlierFile ? Keep::Nothing : Keep::Replacing;
    if (!OpenCaptureFile(state, path)) {
        ShowCannotOpen(path, __LINE__);
        return true;
    }
    Call(state.Hooks.ResetProgressBar);

    if (highSpeed) {
        serial.iWaitForChar(kHighSpeed, 0, 0, state.PauseMs);
        serial.BaudRate = kHighSpeedBaud;
        if (serial.ChangeBaud() != 0) {
            FinishCaptureFile(state, incomplete);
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
        ShowNoResponse(__LINE__);
        FinishCaptureFile(state, incomplete);
        return true;
    }
    const QByteArray block = HoleNameBlock(state.MasterSurveyName);
    Call(state.Hooks.SetStatus, QStringLiteral("Starting data download..."));
    state.RecordCount = 0;
    Call(state.Hooks.OpenProgress, DownloadProgressText(state.HardwareRevision));

    state.DownloadMode = CAPTURE_SURVEY_DATA;
    const bool ended = serial.iCaptureDataToFileUntilTermination(block, kPrompt, state.SilenceTimeoutMs) == 0;
    if (!ended) {
        FinishCaptureFile(state, incomplete);
        Call(state.Hooks.CloseProgress);
        ShowNoResponse(__LINE__);
        return true;
    }
    const TSurveyStreamCheck::Outcome outcome = state.StreamCheck.Finish();
    if (outcome == TSurveyStreamCheck::Outcome::Complete)
        Call(state.Hooks.SetStatus, QStringLiteral("Data collection done..."));
    QString keptAs;
    const bool written = FinishCaptureFile(state,
                                           outcome == TSurveyStreamCheck::Outcome::Complete  ? Keep::Replacing
                                           : outcome == TSurveyStreamCheck::Outcome::Damaged ? Keep::Beside
                                                                                             : Keep::Nothing,
                                           &keptAs);
    Call(state.Hooks.CloseProgress);
    switch (outcome) {
    case TSurveyStreamCheck::Outcome::Complete:
        if (!written) {
            ShowCannotOpen(path, __LINE__);
            break;
        }
        MarkDownloadDue(state, QString());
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
        ShowError(QStringLiteral("The survey data from the tool arrived damaged at byte %1 (line %2: %3), so %4 was "
                                 "not written. ")
                          .arg(state.StreamCheck.DamageOffset())
                          .arg(state.StreamCheck.DamageLine())
                          .arg(state.StreamCheck.DamageText(), path)
                      + (written ? QStringLiteral("What arrived is kept in ") + keptAs + QStringLiteral(". ")
                                 : QStringLiteral("What arrived could not be kept. "))
                      + QStringLiteral("The survey is still in the tool: check the cable and the port and download "
                                       "again (Tools|Operation|Download Again), possibly at slow speed "
                                       "(Options|Download)."),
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
    return state.DataDirectory + state.MasterSurveyName + QStringLiteral(".sry");
}

QString DamagedStreamPath(const TDownloadState &state, int n)
{
    return state.DataDirectory + state.MasterSurveyName + QStringLiteral("-damaged-%1.sry").arg(n);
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
                ShowNoResponse(__LINE__);
            } else {
                // From the stop on the survey is owed until its file is complete.
                MarkDownloadDue(state, SurveyDataFilePath(state));
                state.SurveyRunning = false;
                if (state.SurveyIni)
                    state.SurveyIni->WriteBool(CurrentSurveySection(), QLatin1String(SurveyValue::SurveyActive),
                                               false);
                Call(state.Hooks.SurveyStopped);
                sendEnd = DownloadStopped(state, highSpeed);
            }
        }
        if (sendEnd)
            serial.iWaitForChar(kEnd, 0, 0, kEndPauseMs);
    }
    VORTREL_CATCH(kOwner, FinishCaptureFile(state, Keep::Nothing))
    serial.CloseComm();
    serial.BaudRate = state.SetupBaudRate;
    if (state.DebugShowing)
        Call(state.Hooks.SetDebugMemoVisible, true);
    Call(state.Hooks.SetBusyCursor, false);
    state.CommBusy = false;
}
