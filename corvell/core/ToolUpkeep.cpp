// Clear memory, erase calibration, event log and raw memory downloads.
#include "corvell/core/ToolUpkeep.h"

#include "corvell/core/FieldCalibration.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);
const char *const kOwner = "TCorvellMainForm";

const QByteArray kWake("!\x1b", 2);
const QByteArray kClearMemory("\x03", 1);
const QByteArray kEventLog("\x0c", 1);
const QByteArray kRawDump("\x04", 1);
const QByteArray kYes("Y");
const QByteArray kUnlock("F");
const QByteArray kDumpNext(".");
constexpr char kPrompt = '>';
constexpr char kQuestion = '?';
constexpr char kExtended = '~';
constexpr char kExtendedMark = '#';
// From this firmware on the raw dump asks before it sends.
constexpr double kDumpAsksFirmware = 3.925;

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

void TextA(unsigned line) { ShowErrorAt(NoResponseText(), kSource, line, false); }
void TextB(unsigned line) { ShowErrorAt(IncorrectResponseText(), kSource, line, false); }

template <typename Hook, typename... Args>
void Call(const Hook &hook, Args &&...args)
{
    if (hook)
        hook(std::forward<Args>(args)...);
}

// The link's host during a download: the chunks go into the download's file
// and step its progress; the echo goes on to the window's host.
class CaptureHost : public TSerialLinkHost {
public:
    CaptureHost(TToolUpkeep &upkeep, int32_t mode, QIODevice *file) : upkeep_(upkeep), mode_(mode), file_(file)
    {
        upkeep_.Tool.Serial.SetHost(this);
    }
    ~CaptureHost() override { upkeep_.Tool.Serial.SetHost(upkeep_.LinkHost); }
    CaptureHost(const CaptureHost &) = delete;
    CaptureHost &operator=(const CaptureHost &) = delete;

    int32_t DownloadMode() const override { return upkeep_.DownloadMode; }
    QIODevice *CaptureFile(int32_t mode) override { return mode == mode_ ? file_ : nullptr; }
    void CountRecord() override
    {
        ++upkeep_.RecordCount;
        Call(upkeep_.Hooks.CountProgressRecord);
    }
    bool DebugEchoVisible() const override { return host() && host()->DebugEchoVisible(); }
    void EchoSentToDebug(const QString &text) override
    {
        if (host())
            host()->EchoSentToDebug(text);
    }
    void EchoReceivedToDebug(const char *bytes) override
    {
        if (host())
            host()->EchoReceivedToDebug(bytes);
    }
    bool TerminalEcho() const override { return host() && host()->TerminalEcho(); }
    void EchoReceivedToTerminal(const char *bytes) override
    {
        if (host())
            host()->EchoReceivedToTerminal(bytes);
    }

private:
    TSerialLinkHost *host() const { return upkeep_.LinkHost; }

    TToolUpkeep &upkeep_;
    int32_t mode_;
    QIODevice *file_;
};

QDateTime LocalNow(const TToolUpkeep &upkeep) { return upkeep.LocalNow ? upkeep.LocalNow() : QDateTime::currentDateTime(); }

// Opens the download's file; false (an error shown) when it cannot be.
bool OpenDownloadFile(TToolUpkeep &upkeep, std::unique_ptr<platform::ReplacingFile> &file, const QString &suffix,
                      const QString &failure)
{
    const QString path = UnusedDatedPath(upkeep.Folder, DatedFileStem(LocalNow(upkeep)), suffix);
    file = std::make_unique<platform::ReplacingFile>(path);
    if (file->Create()) {
        upkeep.LastFile = path;
        return true;
    }
    file.reset();
    ShowError(failure + path, false);
    return false;
}

// Puts the file in place with what arrived; false (an error shown) when it
// could not be written.
bool CloseDownloadFile(std::unique_ptr<platform::ReplacingFile> &file)
{
    if (!file)
        return true;
    const std::unique_ptr<platform::ReplacingFile> closing = std::move(file);
    if (closing->Commit())
        return true;
    ShowErrorAt(QStringLiteral("The file ") + closing->Target() + QStringLiteral(" could not be written: ")
                    + closing->errorString(),
                kSource, __LINE__, false);
    return false;
}

bool PortReady(TFormSerial &serial, const QString &failure)
{
    if (serial.PortOpen || serial.OpenPort() == 0)
        return true;
    ShowError(failure, false);
    return false;
}

// The capture of a download until `terminator`: true when it came.
bool Capture(TToolUpkeep &upkeep, const QByteArray &command, char terminator)
{
    return upkeep.Tool.Serial.iCaptureDataToFileUntilTermination(command, terminator, upkeep.Times.SilenceMs) == 0;
}

// How a download's exchange ended.
enum class DownloadEnd {
    Complete,   // the tool ended its reply
    Failed,     // reported
    CaptureCut, // a capture into the file stopped before the tool's end mark; not yet reported
};

// The dump sequence of step 8.
DownloadEnd DumpRawMemory(TToolUpkeep &upkeep)
{
    TFormSerial &serial = upkeep.Tool.Serial;
    const TUpkeepTimes &t = upkeep.Times;
    if (upkeep.Tool.FirmwareVersion < kDumpAsksFirmware)
        return Capture(upkeep, kRawDump, kPrompt) ? DownloadEnd::Complete : DownloadEnd::CaptureCut;
    if (serial.iWaitForChar(kRawDump, kQuestion, 0, t.DumpAskMs) != 1) {
        TextA(__LINE__);
        return DownloadEnd::Failed;
    }
    const int32_t unlocked = serial.iWaitForChar(kUnlock, kExtended, kQuestion, t.DumpAskMs);
    if (unlocked == -1) {
        TextA(__LINE__);
        return DownloadEnd::Failed;
    }
    if (unlocked == 1) {
        if (serial.iWaitForChar(kYes, kExtendedMark, 0, t.DumpAskMs) != 1) {
            TextA(__LINE__);
            return DownloadEnd::Failed;
        }
        if (!Capture(upkeep, kDumpNext, kExtendedMark))
            return DownloadEnd::CaptureCut;
    }
    return Capture(upkeep, kDumpNext, kPrompt) ? DownloadEnd::Complete : DownloadEnd::CaptureCut;
}

// A capture cut off: the no-response error, and where what arrived is kept
// when the file could be put in place.
void TellCaptureCut(const TToolUpkeep &upkeep, bool kept, unsigned line)
{
    if (!kept) {
        TextA(line);
        return;
    }
    const QString size = QString::number(platform::FileSize(upkeep.LastFile));
    ShowErrorAt(NoResponseText() + QStringLiteral(" The partial dump (") + size + QStringLiteral(" bytes) is kept in ")
                    + upkeep.LastFile + QLatin1Char('.'),
                kSource, line, false);
}

// The frame of both downloads: the dated file, the notice, the busy state and
// the port around `exchange`; `tell` reports the success once the file is on
// disk, and a capture cut off is reported once the file holds what arrived.
void Download(TToolUpkeep &upkeep, std::unique_ptr<platform::ReplacingFile> &file, const QString &suffix,
              const QString &openFailure, const std::function<DownloadEnd()> &exchange,
              const std::function<void()> &tell)
{
    TFormSerial &serial = upkeep.Tool.Serial;
    try {
        if (!OpenDownloadFile(upkeep, file, suffix, openFailure))
            return;
    }
    VORTREL_CATCH(kOwner, return)
    DownloadEnd end = DownloadEnd::Failed;
    try {
        ShowInformation(QStringLiteral("Connect probe to Serial port"), nullptr, QString(), false);
        Call(upkeep.Hooks.SetBusyCursor, true);
        upkeep.CommBusy = true;
        if (PortReady(serial, QStringLiteral("Download not started")))
            end = exchange();
    }
    VORTREL_CATCH(kOwner, end = DownloadEnd::Failed)
    try {
        serial.CloseComm();
        const bool kept = CloseDownloadFile(file);
        if (end == DownloadEnd::Complete && kept)
            tell();
        else if (end == DownloadEnd::CaptureCut)
            TellCaptureCut(upkeep, kept, __LINE__);
    }
    VORTREL_CATCH(kOwner)
    Call(upkeep.Hooks.SetBusyCursor, false);
    upkeep.CommBusy = false;
}

} // namespace

QString DatedFileStem(const QDateTime &local)
{
    const QDate d = local.date();
    const QTime t = local.time();
    return QString::asprintf("%4.4d-%2.2d-%2.2d %2.2d_%2.2d", d.year(), d.month(), d.day(), t.hour(), t.minute());
}

QString UnusedDatedPath(const QString &folder, const QString &stem, const QString &suffix)
{
    QString path = folder + stem + suffix;
    for (int n = 2; platform::FileExists(path); ++n)
        path = folder + stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix;
    return path;
}

void ActionClearMemoryExecute(TToolUpkeep &upkeep)
{
    TFormSerial &serial = upkeep.Tool.Serial;
    const TUpkeepTimes &t = upkeep.Times;
    try {
        Log(QStringLiteral("Enter ActionClearMemoryExecute"), __LINE__);
        Call(upkeep.Hooks.SetBusyCursor, true);
        if (ConfirmYesNo(QStringLiteral("Clear tool memory? This is not reversible!"), nullptr, QString(), false, false)
            && PortReady(serial, QStringLiteral("Memory not cleared"))) {
            serial.iWaitForChar(kWake, kPrompt, 0, t.WakeMs);
            serial.iWaitForChar(kWake, kPrompt, 0, t.WakeAgainMs);
            if (serial.iWaitForChar(kClearMemory, kQuestion, 0, t.ClearAskMs) != 1
                && serial.iWaitForChar(kClearMemory, kQuestion, 0, t.ClearAskMs) != 1) {
                TextB(__LINE__);
            } else if (serial.iWaitForChar(kYes, kPrompt, 0, t.ClearYesMs) != 1) {
                TextB(__LINE__);
            } else {
                ShowInformation(QStringLiteral("Tool memory cleared."), nullptr, QString(), false);
                Call(upkeep.Hooks.MemoryCleared);
            }
        }
    }
    VORTREL_CATCH(kOwner)
    Call(upkeep.Hooks.SetBusyCursor, false);
    serial.CloseComm();
}

void ToolsEraseCalClick(TToolUpkeep &upkeep)
{
    try {
        CALIBRATION_RECORD_TYPE record;
        FillCalibration(record, 0xFF);
        if (!ConfirmYesNo(QStringLiteral("Erasing the calibration stored in the tool is not reversible. Are you sure?"),
                          nullptr, QString(), false, false)
            || !PortReady(upkeep.Tool.Serial, QStringLiteral("Cannot clear calibration")))
            return;
        Call(upkeep.Hooks.SetBusyCursor, true);
        // The store tells every failure itself.
        iStoreCalibration(upkeep.Tool.Serial, record, upkeep.Hooks.SetStatus, upkeep.Times.StoreSettleMs);
        Call(upkeep.Hooks.SetStatus, QString(), false);
        Call(upkeep.Hooks.SetBusyCursor, false);
    }
    VORTREL_CATCH(kOwner)
}

void ActionDownloadLogExecute(TToolUpkeep &upkeep)
{
    try {
        Log(QStringLiteral("Enter ActionDownloadLogExecute"), __LINE__);
    }
    VORTREL_CATCH(kOwner, return)
    Download(upkeep, upkeep.EventLogFile, QStringLiteral("_log.txt"), QStringLiteral("Error opening event log file "),
             [&upkeep] {
                 TFormSerial &serial = upkeep.Tool.Serial;
                 Call(upkeep.Hooks.SetStatus, QStringLiteral("Starting event log download..."), false);
                 if (serial.iWaitForChar(kEventLog, kQuestion, 0, upkeep.Times.LogAskMs) != 1) {
                     TextA(__LINE__);
                     return DownloadEnd::Failed;
                 }
                 upkeep.RecordCount = 0;
                 Call(upkeep.Hooks.OpenProgress, QStringLiteral("Each count is one log event."));
                 upkeep.DownloadMode = CAPTURE_EVENT_LOG;
                 bool complete = false;
                 {
                     CaptureHost host(upkeep, CAPTURE_EVENT_LOG, upkeep.EventLogFile.get());
                     complete = Capture(upkeep, kYes, kPrompt);
                 }
                 Call(upkeep.Hooks.CloseProgress);
                 if (!complete)
                     TextA(__LINE__);
                 return complete ? DownloadEnd::Complete : DownloadEnd::Failed;
             },
             [&upkeep] {
                 Call(upkeep.Hooks.SetStatus, QStringLiteral("Event log collection done..."), false);
                 ShowInformation(
                     QStringLiteral("Event log collected. Tool has been turned off and may be disconnected."), nullptr,
                     QString(), false);
             });
}

void ActionDownloadRawDataExecute(TToolUpkeep &upkeep)
{
    try {
        Log(QStringLiteral("Enter ActionDownloadRawDataExecute"), __LINE__);
        if (!ConfirmYesNo(QStringLiteral("Raw data dump can take over an hour via USB. Continue?"), nullptr, QString(),
                          true, false))
            return;
    }
    VORTREL_CATCH(kOwner, return)
    Download(upkeep, upkeep.RawDumpFile, QStringLiteral("_raw.txt"), QStringLiteral("Error opening raw data file "),
             [&upkeep] {
                 const bool identified =
                     WakeAndIdentifyTool(upkeep.Tool, PortOpening::UseOpen, [&upkeep](WakeStage stage) {
                         if (stage == WakeStage::Contact)
                             Call(upkeep.Hooks.SetStatus, QStringLiteral("Contact probe"), true);
                         else if (stage == WakeStage::Identify)
                             Call(upkeep.Hooks.SetStatus, QStringLiteral("Identify probe"), true);
                     });
                 if (!identified)
                     return DownloadEnd::Failed;
                 Call(upkeep.Hooks.SetStatus, QStringLiteral("Starting raw data download..."), false);
                 upkeep.DownloadMode = CAPTURE_RAW_DATA;
                 upkeep.RecordCount = 0;
                 Call(upkeep.Hooks.OpenProgress, QStringLiteral("Each count is one memory page."));
                 DownloadEnd end = DownloadEnd::Failed;
                 {
                     CaptureHost host(upkeep, CAPTURE_RAW_DATA, upkeep.RawDumpFile.get());
                     end = DumpRawMemory(upkeep);
                 }
                 Call(upkeep.Hooks.CloseProgress);
                 return end;
             },
             [&upkeep] {
                 Call(upkeep.Hooks.SetStatus, QStringLiteral("Raw data download complete."), false);
                 ShowInformation(QStringLiteral("Raw data download complete. The data is in ") + upkeep.LastFile,
                                 nullptr, QString(), false);
             });
}
