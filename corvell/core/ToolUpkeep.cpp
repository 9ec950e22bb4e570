// Clear memory, erase calibration, event log and raw memory downloads.
#include "corvell/core/ToolUpkeep.h"

#include "corvell/core/FieldCalibration.h"
#include "corvell/core/StopDownload.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"

#include <QRegularExpression>
#include <cstdio>

namespace {

const QString kSource = QStringLiteral(__FILE_NAME__);
const char *const kOwner = "TCorvellMainForm";

// The same wake sequence the identify exchange sends; the clear memory action sends it itself,
// without the identify exchange.
const QByteArray kWake("!\x1b", 2);
// Single-byte commands, each built with its explicit length of one byte.
const QByteArray kClearMemory("\x03", 1);
const QByteArray kEventLog("\x0c", 1);
const QByteArray kRawDump("\x04", 1);
const QByteArray kYes("Y");
const QByteArray kUnlock("F");
const QByteArray kDumpNext(".");
constexpr char kPrompt = '>';
// The tool's question before it acts. kExtended and kExtendedMark are awaited in DumpRawMemory's
// extended branch.
constexpr char kQuestion = '?';
constexpr char kExtended = '~';
constexpr char kExtendedMark = '#';
// From this firmware on the raw dump asks before it sends.
constexpr double kDumpAsksFirmware = 3.925;

void Log(const QString &text, unsigned line) { LogToFile(text, kSource, line, MaxLogSize); }

// Tells the no-response text through the program-wide link; after an operator's stop it is only
// logged.
void TextA(unsigned line) { ShowExchangeErrorAt(FormSerial, NoResponseText(), kSource, line); }
// Tells the link's incorrect-answer text when the reply differs from the one awaited.
void TextB(const TFormSerial &serial, unsigned line)
{
    ShowExchangeErrorAt(&serial, IncorrectAnswerText(serial), kSource, line);
}

// Calls a hook only when it is set, forwarding the arguments, so any hook in upkeep.Hooks may be
// left empty.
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
    // Installs itself as the link's host for as long as it lives. The destructor puts
    // upkeep.LinkHost back, so a host scoped to a block restores the window's echo even when the
    // capture throws.
    CaptureHost(TToolUpkeep &upkeep, int32_t mode, QIODevice *file) : upkeep_(upkeep), mode_(mode), file_(file)
    {
        upkeep_.Tool.Serial.SetHost(this);
    }
    ~CaptureHost() override { upkeep_.Tool.Serial.SetHost(upkeep_.LinkHost); }
    CaptureHost(const CaptureHost &) = delete;
    CaptureHost &operator=(const CaptureHost &) = delete;

    int32_t DownloadMode() const override { return upkeep_.DownloadMode; }
    // Hands out the file only for the mode this host was made for; any other mode gets no file.
    QIODevice *CaptureFile(int32_t mode) override { return mode == mode_ ? file_ : nullptr; }
    // Each counted record advances both RecordCount and the progress display.
    void CountRecord() override
    {
        ++upkeep_.RecordCount;
        Call(upkeep_.Hooks.CountProgressRecord);
    }
    // Without a window host nothing is echoed, and every echo check gives false.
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

// Uses upkeep.LocalNow when it is set, and the system's local time otherwise.
QDateTime LocalNow(const TToolUpkeep &upkeep) { return upkeep.LocalNow ? upkeep.LocalNow() : QDateTime::currentDateTime(); }

// Opens the download's file: each chunk reaches the disk as it arrives, in a
// file beside the dated one that a program ending meanwhile leaves there.
// False (an error shown) when it cannot be.
bool OpenDownloadFile(TToolUpkeep &upkeep, std::unique_ptr<platform::ReplacingFile> &file, const QString &suffix,
                      const QString &failure)
{
    // The name is the start's minute stem plus the suffix; " (2)", " (3)" and so on are added when
    // that name is taken.
    const QString path = UnusedDatedPath(upkeep.Folder, DatedFileStem(LocalNow(upkeep)), suffix);
    // Writes go to a temporary name ending in ".part". Abandoned::Kept leaves that file in place
    // when the program ends before Commit, where KeepInterruptedDownloads can find it.
    file = std::make_unique<platform::ReplacingFile>(path, QStringLiteral(".part"),
                                                     platform::ReplacingFile::Abandoned::Kept);
    // Unbuffered, so each chunk is passed to the file as soon as it is written.
    if (file->Create(QIODevice::Unbuffered)) {
        // LastFile names the dated file from the start, before anything has arrived.
        upkeep.LastFile = path;
        return true;
    }
    // The failed file object is dropped, so the caller's pointer is left null.
    file.reset();
    ShowError(failure + path, false);
    return false;
}

// What became of a download's file.
struct ClosedFile {
    QString Path;      // the dated file
    qint64 Bytes = 0;  // what arrived
    bool Kept = false; // at its dated name (a download that failed with nothing: nothing is left)
    QString Failure;   // why it could not be put in place
};

// Puts the file in place with what arrived; a download that failed before
// anything came leaves no file. When it cannot be put in place, the file is
// removed and upkeep.LastFile cleared.
ClosedFile CloseDownloadFile(TToolUpkeep &upkeep, std::unique_ptr<platform::ReplacingFile> &file, bool complete)
{
    ClosedFile closed;
    // No file was opened: the result is empty, with Bytes 0 and Kept false.
    if (!file)
        return closed;
    // The caller's pointer is emptied first; the file object is destroyed when this function
    // returns, whatever path it takes.
    const std::unique_ptr<platform::ReplacingFile> closing = std::move(file);
    closed.Path = closing->Target();
    closed.Bytes = closing->size();
    // A failed download that received nothing leaves no file: the temporary file is finished and
    // removed instead of being put at the dated name. A complete download is kept even when it is
    // empty.
    if (!complete && closed.Bytes == 0) {
        if (closing->Finish())
            platform::RemoveFile(closing->TemporaryName());
        upkeep.LastFile.clear();
        return closed;
    }
    // Commit moves the temporary file to its dated name; a false result keeps the reason for the
    // caller's message.
    closed.Kept = closing->Commit();
    if (!closed.Kept) {
        closed.Failure = closing->Reason();
        upkeep.LastFile.clear();
        Log(closing->errorString(), __LINE__);
    }
    return closed;
}

bool PortReady(TFormSerial &serial, const QString &failure)
{
    // An open port is used as it is; otherwise it is opened, and if that fails `failure` is shown.
    if (serial.PortOpen || serial.OpenPort() == 0)
        return true;
    ShowError(failure, false);
    return false;
}

// The capture of a download until `terminator`: true when it came.
bool Capture(TToolUpkeep &upkeep, const QByteArray &command, char terminator)
{
    // Any result other than 0 from the capture counts as a cut capture.
    return upkeep.Tool.Serial.iCaptureDataToFileUntilTermination(command, terminator, upkeep.Times.SilenceMs) == 0;
}

// How a download's exchange ended.
enum class DownloadEnd {
    Complete,   // the tool ended its reply
    Failed,     // reported
    CaptureCut, // a capture into the file stopped before the tool's end mark; not yet reported
};

// Whether the tool sent anything while it lives.
class ToolAnswers {
public:
    // The connection lasts as long as the object. Any CharactersReceived signal sets any_, and the
    // destructor disconnects, so the lambda never runs after the object is gone.
    explicit ToolAnswers(TFormSerial &serial)
        : connection_(QObject::connect(&serial, &TFormSerial::CharactersReceived, [this] { any_ = true; }))
    {
    }
    ~ToolAnswers() { QObject::disconnect(connection_); }
    ToolAnswers(const ToolAnswers &) = delete;
    ToolAnswers &operator=(const ToolAnswers &) = delete;
    bool Any() const { return any_; }

private:
    QMetaObject::Connection connection_;
    bool any_ = false;
};

// False when no SurveyRunning hook is set.
bool SurveyRuns(const TToolUpkeep &upkeep) { return upkeep.Hooks.SurveyRunning && upkeep.Hooks.SurveyRunning(); }

// While a survey runs, an action that begins with a stop asks first whether
// it may end the survey (default No). `action` names it, `question` asks.
bool MayEndSurvey(const QString &action, const QString &question)
{
    return ConfirmYesNo(QStringLiteral("A survey is running. ") + action
                            + QStringLiteral(" ends the survey in the tool: the tool records nothing more of it, "
                                             "and the program ends the survey too. Its data is then to be "
                                             "downloaded with Download Again (Tools|Operation).\n")
                            + question,
                        nullptr, QString(), false, false);
}

// The tool answered after the stop it was sent: the survey the operator let
// the action end has ended in the tool, and ends in the program too.
void EndStoppedSurvey(TToolUpkeep &upkeep, const ToolAnswers &answers, unsigned line)
{
    // Only a reply from the tool after the stop shows that the survey ended there; a silent tool
    // leaves the program's survey running.
    if (!answers.Any())
        return;
    Log(QStringLiteral("Survey stopped in the tool by an upkeep action"), line);
    Call(upkeep.Hooks.SurveyStopped);
}

// The dump sequence of step 8.
DownloadEnd DumpRawMemory(TToolUpkeep &upkeep)
{
    TFormSerial &serial = upkeep.Tool.Serial;
    const TUpkeepTimes &t = upkeep.Times;
    // Firmware below 3.925 sends the dump at once: a single capture up to the prompt.
    if (upkeep.Tool.FirmwareVersion < kDumpAsksFirmware)
        return Capture(upkeep, kRawDump, kPrompt) ? DownloadEnd::Complete : DownloadEnd::CaptureCut;
    // Newer firmware first asks '?'; if no question comes within DumpAskMs, the download fails
    // with the no-response error.
    if (serial.iWaitForChar(kRawDump, kQuestion, 0, t.DumpAskMs) != 1) {
        TextA(__LINE__);
        return DownloadEnd::Failed;
    }
    // -1 fails. A result of 1 leads to the extended part; any other result goes straight to the
    // main capture.
    const int32_t unlocked = serial.iWaitForChar(kUnlock, kExtended, kQuestion, t.DumpAskMs);
    if (unlocked == -1) {
        TextA(__LINE__);
        return DownloadEnd::Failed;
    }
    if (unlocked == 1) {
        // The extended part is confirmed with "Y" up to '#', then captured from "." until its
        // closing '#'.
        if (serial.iWaitForChar(kYes, kExtendedMark, 0, t.DumpAskMs) != 1) {
            TextA(__LINE__);
            return DownloadEnd::Failed;
        }
        if (!Capture(upkeep, kDumpNext, kExtendedMark))
            return DownloadEnd::CaptureCut;
    }
    // The main part is captured from "." until the prompt. On either path a capture cut short is
    // CaptureCut, which the caller reports.
    return Capture(upkeep, kDumpNext, kPrompt) ? DownloadEnd::Complete : DownloadEnd::CaptureCut;
}

// A download that did not end whole: after the no-response error of a
// capture cut off (`cut`; an exchange that failed has told its own), how far
// `what` came and where what arrived is kept, as the survey download tells it.
void TellNotWhole(const QString &what, const ClosedFile &closed, bool cut, unsigned line)
{
    // Nothing arrived and the file was not refused: a cut capture tells only the no-response
    // error, and a failure has already told its own.
    if (closed.Bytes == 0 && closed.Failure.isEmpty()) {
        if (cut)
            TextA(line);
        return;
    }
    // For a capture cut after 4096 bytes the box reads the no-response text, a line break, "The
    // raw data stopped after 4096 bytes. " and where those bytes are.
    const QString lead = cut ? NoResponseText() + QLatin1Char('\n') : QString();
    ShowErrorAt(lead
                    + QStringLiteral("The %1 stopped after %2 bytes. ").arg(what).arg(closed.Bytes)
                    + WhatArrivedText(closed.Kept, closed.Kept ? closed.Path : QString(), closed.Failure)
                          .trimmed(),
                kSource, line, false);
}

// The frame of both downloads: the dated file, the notice, the busy state and
// the port around `exchange`; `tell` reports the success once the file is on
// disk, and a download that did not end whole is told once the file holds
// what arrived (`what` names it).
void Download(TToolUpkeep &upkeep, std::unique_ptr<platform::ReplacingFile> &file, const QString &suffix,
              const QString &openFailure, const QString &what, const std::function<DownloadEnd()> &exchange,
              const std::function<void()> &tell)
{
    TFormSerial &serial = upkeep.Tool.Serial;
    try {
        // Without a file there is no exchange; OpenDownloadFile has already shown the error.
        if (!OpenDownloadFile(upkeep, file, suffix, openFailure))
            return;
    }
    VORTREL_CATCH(kOwner, return)
    DownloadEnd end = DownloadEnd::Failed;
    try {
        ShowInformation(QStringLiteral("Connect probe to Serial port"), nullptr, QString(), false);
        Call(upkeep.Hooks.SetBusyCursor, true);
        // The busy cursor and CommBusy are set before the exchange and cleared at the end,
        // whatever happens in between.
        upkeep.CommBusy = true;
        if (PortReady(serial, QStringLiteral("Download not started")))
            end = exchange();
    }
    VORTREL_CATCH(kOwner, end = DownloadEnd::Failed)
    try {
        // The port is closed before the file is put in place and the result is told.
        serial.CloseComm();
        const ClosedFile closed = CloseDownloadFile(upkeep, file, end == DownloadEnd::Complete);
        // A download that did not end whole is told first; a whole one reports success only when
        // its file reached the dated name.
        if (end != DownloadEnd::Complete)
            TellNotWhole(what, closed, end == DownloadEnd::CaptureCut, __LINE__);
        else if (closed.Kept)
            tell();
        else
            ShowErrorAt(QStringLiteral("The file ") + closed.Path + QStringLiteral(" could not be written: ")
                            + closed.Failure,
                        kSource, __LINE__, false);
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
    // Year, month and day, a space, then hour and minute joined by '_', each zero-padded (4 and 2
    // digits), so 9:05 gives "09_05" and the names sort by time.
    return QString::asprintf("%4.4d-%2.2d-%2.2d %2.2d_%2.2d", d.year(), d.month(), d.day(), t.hour(), t.minute());
}

QString UnusedDatedPath(const QString &folder, const QString &stem, const QString &suffix)
{
    QString path = folder + stem + suffix;
    // The folder is joined as it is, so it must end with its separator. Numbering starts at 2: the
    // first taken name gets " (2)", then " (3)", until one is free.
    for (int n = 2; platform::FileExists(path); ++n)
        path = folder + stem + QStringLiteral(" (") + QString::number(n) + QLatin1Char(')') + suffix;
    return path;
}

QStringList KeepInterruptedDownloads(const QString &folder)
{
    struct Kind {
        QString suffix;
        QString what;
    };
    const Kind kinds[] = {
        {QStringLiteral("_raw.txt"), QStringLiteral("A raw data download")},
        {QStringLiteral("_log.txt"), QStringLiteral("An event log download")},
    };
    // The temporary file's six characters and ".part".
    const QString partEnd = QStringLiteral(".??????.part");
    QStringList kept;
    QString told;
    for (const QString &file : platform::FileNamesIn(folder)) {
        for (const Kind &kind : kinds) {
            const QRegularExpression part =
                QRegularExpression::fromWildcard(QStringLiteral("*") + kind.suffix + partEnd);
            const QString stem = file.left(file.size() - partEnd.size() - kind.suffix.size());
            if (!part.match(file).hasMatch() || stem.isEmpty())
                continue;
            const QString from = folder + file;
            const qint64 size = platform::FileSize(from);
            // An empty leftover holds nothing: it is removed and not told.
            if (size == 0) {
                platform::RemoveFile(from);
                break;
            }
            // The file goes to the name its download would have had, numbered when that name is
            // taken.
            const QString to = UnusedDatedPath(folder, stem, kind.suffix);
            // When the rename fails the file is still listed and told, at its ".part" name.
            const bool moved =
                std::rename(platform::FileNameBytes(from).constData(), platform::FileNameBytes(to).constData()) == 0;
            Log(QStringLiteral("Download left by the program's end ") + from + QStringLiteral(" kept as ")
                    + (moved ? to : QStringLiteral("it is")),
                __LINE__);
            const QString at = moved ? to : from;
            kept << at;
            told += QStringLiteral("%1 ended with the program before it was complete: the %2 bytes that had arrived "
                                   "are kept in \"%3\".\n")
                        .arg(kind.what)
                        .arg(size)
                        .arg(at);
            // A file matches one kind at most; the loop moves on to the next file.
            break;
        }
    }
    // All kept files are told in a single box; chopped drops the last line break.
    if (!told.isEmpty())
        ShowInformation(told.chopped(1), nullptr, QString(), false);
    return kept;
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
            // The wake is sent twice, with WakeMs and then WakeAgainMs, and neither result is
            // checked: the clear's own question decides.
            serial.iWaitForChar(kWake, kPrompt, 0, t.WakeMs);
            serial.iWaitForChar(kWake, kPrompt, 0, t.WakeAgainMs);
            // The clear command is sent a second time only when the first brought no '?'.
            if (serial.iWaitForChar(kClearMemory, kQuestion, 0, t.ClearAskMs) != 1
                && serial.iWaitForChar(kClearMemory, kQuestion, 0, t.ClearAskMs) != 1) {
                TextB(serial, __LINE__);
            } else if (serial.iWaitForChar(kYes, kPrompt, 0, t.ClearYesMs) != 1) {
                TextB(serial, __LINE__);
            } else {
                ShowInformation(QStringLiteral("Tool memory cleared."), nullptr, QString(), false);
                Call(upkeep.Hooks.MemoryCleared);
            }
        }
    }
    VORTREL_CATCH(kOwner)
    Call(upkeep.Hooks.SetBusyCursor, false);
    // The port is closed after every outcome, including a refusal and a reported exception.
    serial.CloseComm();
}

void ToolsEraseCalClick(TToolUpkeep &upkeep)
{
    try {
        CALIBRATION_RECORD_TYPE record;
        // A record filled with 0xFF bytes is what gets stored in place of the calibration.
        FillCalibration(record, 0xFF);
        // Read once before any question, so the later survey stop follows the state the operator
        // was asked about.
        const bool endsSurvey = SurveyRuns(upkeep);
        if (endsSurvey
            && !MayEndSurvey(QStringLiteral("Erasing the calibration"),
                             QStringLiteral("End the survey and erase the calibration?")))
            return;
        if (!ConfirmYesNo(QStringLiteral("Erasing the calibration stored in the tool is not reversible. Are you sure?"),
                          nullptr, QString(), false, false)
            || !PortReady(upkeep.Tool.Serial, QStringLiteral("Cannot clear calibration")))
            return;
        Call(upkeep.Hooks.SetBusyCursor, true);
        {
            // answers listens only while the store runs; any byte from the tool in that time means
            // it took the stop.
            const ToolAnswers answers(upkeep.Tool.Serial);
            // The store tells every failure itself.
            iStoreCalibration(upkeep.Tool.Serial, record, upkeep.Hooks.SetStatus, upkeep.Times.Store);
            if (endsSurvey)
                EndStoppedSurvey(upkeep, answers, __LINE__);
        }
        Call(upkeep.Hooks.SetStatus, QString(), false);
        Call(upkeep.Hooks.SetBusyCursor, false);
    }
    VORTREL_CATCH(kOwner)
}

void ActionDownloadLogExecute(TToolUpkeep &upkeep)
{
    try {
        Log(QStringLiteral("Enter ActionDownloadLogExecute"), __LINE__);
        // A tool that records a survey does not answer the event log request.
        if (SurveyRuns(upkeep)) {
            ShowInformation(QStringLiteral("Cannot download the event log during the survey: the tool answers it only "
                                           "when no survey runs. Download it after Stop & Download."),
                            nullptr, QString(), false);
            return;
        }
    }
    VORTREL_CATCH(kOwner, return)
    Download(upkeep, upkeep.EventLogFile, QStringLiteral("_log.txt"), QStringLiteral("Error opening event log file "),
             QStringLiteral("event log"),
             [&upkeep] {
                 TFormSerial &serial = upkeep.Tool.Serial;
                 Call(upkeep.Hooks.SetStatus, QStringLiteral("Starting event log download..."), false);
                 if (serial.iWaitForChar(kEventLog, kQuestion, 0, upkeep.Times.LogAskMs) != 1) {
                     TextA(__LINE__);
                     return DownloadEnd::Failed;
                 }
                 // RecordCount and DownloadMode are set before the capture host exists, because
                 // the host reads both.
                 upkeep.RecordCount = 0;
                 Call(upkeep.Hooks.OpenProgress, QStringLiteral("Each count is one log event."));
                 upkeep.DownloadMode = CAPTURE_EVENT_LOG;
                 bool complete = false;
                 {
                     // The host lives only for the capture; leaving the block puts the window's
                     // host back before the progress closes.
                     CaptureHost host(upkeep, CAPTURE_EVENT_LOG, upkeep.EventLogFile.get());
                     // "Y" answers the tool's question, and the log follows until the prompt.
                     complete = Capture(upkeep, kYes, kPrompt);
                 }
                 Call(upkeep.Hooks.CloseProgress);
                 return complete ? DownloadEnd::Complete : DownloadEnd::CaptureCut;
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
    // Read before the questions and captured by value into the exchange.
    bool endsSurvey = false;
    try {
        Log(QStringLiteral("Enter ActionDownloadRawDataExecute"), __LINE__);
        endsSurvey = SurveyRuns(upkeep);
        if (endsSurvey
            && !MayEndSurvey(QStringLiteral("A raw data download"),
                             QStringLiteral("End the survey and download the raw data?")))
            return;
        if (!ConfirmYesNo(QStringLiteral("Raw data dump can take over an hour via USB. Continue?"), nullptr, QString(),
                          true, false))
            return;
    }
    VORTREL_CATCH(kOwner, return)
    Download(upkeep, upkeep.RawDumpFile, QStringLiteral("_raw.txt"), QStringLiteral("Error opening raw data file "),
             QStringLiteral("raw data"),
             [&upkeep, endsSurvey] {
                 bool identified = false;
                 {
                     const ToolAnswers answers(upkeep.Tool.Serial);
                     // Uses the port Download made ready as it is (UseOpen); only the contact and
                     // identify stages change the status.
                     identified = WakeAndIdentifyTool(upkeep.Tool, PortOpening::UseOpen, [&upkeep](WakeStage stage) {
                         if (stage == WakeStage::Contact)
                             Call(upkeep.Hooks.SetStatus, QStringLiteral("Contact probe"), true);
                         else if (stage == WakeStage::Identify)
                             Call(upkeep.Hooks.SetStatus, QStringLiteral("Identify probe"), true);
                     });
                     // Checked only when the operator agreed to end the survey; any byte during
                     // the wake and identify means the tool took the stop.
                     if (endsSurvey)
                         EndStoppedSurvey(upkeep, answers, __LINE__);
                 }
                 // The wake or the identify has already shown its message; with no bytes in the
                 // file, Download tells nothing more.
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
                 // LastFile is the dated path set when the file was opened.
                 ShowInformation(QStringLiteral("Raw data download complete. The data is in ") + upkeep.LastFile,
                                 nullptr, QString(), false);
             });
}
