#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/Text.h"

#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/MessageService.h"
#include "platform/Folders.h"
#include "platform/Settings.h"

#include <QFile>
#include <QMutex>
#include <QSet>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <unistd.h>
#include <utility>

using platform::MessageButton;
using platform::MessageIcon;
using platform::MessagePlacement;
using platform::MessageReply;
using platform::MessageRequest;

QString LogFilePath;
QString TempFilesPath;
QString ProgramVersionText;
int32_t MaxLogSize = 0;

namespace {

DialogsBuild g_build = DialogsBuild::Brantholm;
bool g_exceptionBoxesQuiet = false;
thread_local LogCapture *t_logCapture = nullptr;
bool g_messagesToStandardError = false;
QString g_standardErrorPrefix;

// Source name of this unit in log lines and exception texts.
const QString kSource = QStringLiteral(__FILE_NAME__);

constexpr DialogsProfile kBrantholm{.sourceField = true,
                                    .eightBitLog = false,
                                    .versionInErrorAt = true,
                                    .stackField = false,
                                    .routinesCatch = true,
                                    .informationCancel = true,
                                    .maxLogSize = 0,
                                    .placement = MessagePlacement::CenterOnMainWindow};
constexpr DialogsProfile kCorvell{.sourceField = true,
                                  .eightBitLog = false,
                                  .versionInErrorAt = false,
                                  .stackField = true,
                                  .routinesCatch = true,
                                  .informationCancel = true,
                                  .maxLogSize = 200000,
                                  .placement = MessagePlacement::CenterOnMainWindow};
constexpr DialogsProfile kFenwray{.sourceField = false,
                                  .eightBitLog = true,
                                  .versionInErrorAt = false,
                                  .stackField = false,
                                  .routinesCatch = true,
                                  .informationCancel = false,
                                  .maxLogSize = 0,
                                  .placement = MessagePlacement::CenterOnScreen};
constexpr DialogsProfile kDellmoor{.sourceField = false,
                                   .eightBitLog = true,
                                   .versionInErrorAt = false,
                                   .stackField = false,
                                   .routinesCatch = false,
                                   .informationCancel = false,
                                   .maxLogSize = 200000,
                                   .placement = MessagePlacement::Default};

// "yy/mm/dd hh:mm:ss" of the local time, digits only whatever the locale.
QString LocalTimeStamp()
{
    const std::time_t now = std::time(nullptr);
    std::tm t{};
    localtime_r(&now, &t);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%02d/%02d/%02d %02d:%02d:%02d", t.tm_year % 100, t.tm_mon + 1,
                  t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec);
    return QString::fromLatin1(buffer);
}

// The source name followed by twenty '_', cut to 20 characters (never inside
// a surrogate pair).
QString SourceField(const QString &source)
{
    QString field = (source + QString(20, QLatin1Char('_'))).left(20);
    if (field.at(19).isHighSurrogate())
        field[19] = QLatin1Char('_');
    return field;
}

// Removes every character up to and including the blank (control characters
// too) from both ends, then turns the CR and LF left inside into blanks.
QString CleanLine(const QString &text)
{
    QString line = platform::TrimControls(text);
    line.replace(QLatin1Char('\r'), QLatin1Char(' '));
    line.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return line;
}

QByteArray ComposeLogLine(const QString &text, const QString &source, unsigned line)
{
    const DialogsProfile &profile = CurrentDialogsProfile();
    char number[16];
    std::snprintf(number, sizeof number, "%5.5u", line);
    QString composed = LocalTimeStamp() + QLatin1String(" (") + ProgramVersionText + QLatin1Char(':');
    if (profile.sourceField)
        composed += SourceField(source) + QLatin1Char(':');
    composed += QLatin1String(number) + QLatin1String(") ") + text;
    composed = CleanLine(platform::ShownText(composed));
    QByteArray bytes = profile.eightBitLog ? platform::ToCp1252(composed) : composed.toUtf8();
    bytes.append("\r\n", 2);
    return bytes;
}

// Keeps the complete lines within the last `cap` bytes of a log that is larger
// than `cap`. A tail without any line feed is kept from the cap boundary (in a
// UTF-8 log from the next character start) and ended with CR LF, so that a
// single overlong line cannot stop the log for good. The log is replaced atomically. False when
// the log cannot be read or replaced.
bool TrimLog(const QString &path, int32_t cap)
{
    const qint64 size = platform::FileSize(path);
    if (!platform::FileExists(path) || size <= cap)
        return true;
    QFile log;
    const int fd = ::open(platform::FileNameBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return false;
    if (!log.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return false;
    }
    if (!log.seek(size - cap))
        return false;
    QByteArray tail = log.read(cap);
    log.close();
    if (tail.size() != cap)
        return false;
    const qsizetype feed = tail.indexOf('\n');
    if (feed >= 0) {
        tail.remove(0, feed + 1);
    } else if (!CurrentDialogsProfile().eightBitLog) {
        qsizetype start = 0;
        while (start < tail.size() && (static_cast<unsigned char>(tail.at(start)) & 0xC0) == 0x80)
            ++start;
        tail.remove(0, start);
        if (!tail.isEmpty())
            tail.append("\r\n", 2); // the new line must not join the kept fragment
    }
    return platform::ReplaceFile(path, tail);
}

// Writes one line to standard error, whatever the mode.
void WriteErrorLine(const QString &text)
{
    const QByteArray bytes = platform::ShownText(text).toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

// True the first time it is asked about `path`.
bool FirstReportOf(const QString &path)
{
    static QMutex mutex;
    static QSet<QString> reported;
    const QMutexLocker lock(&mutex);
    if (reported.contains(path))
        return false;
    reported.insert(path);
    return true;
}

// Opens the log for appending. A log that is there and cannot be written
// (no regular file, a link to none) is said once; one that cannot be made
// (its folder is gone) is lost silently.
int OpenLog(const QString &path)
{
    QString reason;
    const int fd = platform::OpenAppendFile(path, &reason);
    if (fd < 0 && platform::NameTaken(path) && FirstReportOf(path))
        WriteErrorLine(QStringLiteral("The log file %1 cannot be written: %2. The program logs nothing there and "
                                      "leaves the file unchanged.")
                           .arg(path, reason));
    return fd;
}

// The log line of this unit's own messages.
void LogHere(const QString &text, const QString &source, unsigned line)
{
    LogToFile(text, source, line, MaxLogSize);
}

// Runs a routine of this unit under the build's exception rule: the catching
// builds show and log the exception and return `failure`, the others pass it on.
template <class Result, class Body>
Result Guarded(Result failure, Body body)
{
    if (!CurrentDialogsProfile().routinesCatch)
        return body();
    try {
        return body();
    }
    VORTREL_CATCH("", return failure)
}

template <class Body>
void GuardedVoid(Body body)
{
    Guarded(0, [&] {
        body();
        return 0;
    });
}

// A box with the "Do not show this message again." check box: shown unless
// its key says otherwise, and the key written back afterwards (false when the
// box was ticked). False (and nothing shown) when the key says not to show.
bool ShowKeyed(MessageRequest request, platform::Settings &settings, const QString &key, MessageReply *reply)
{
    const QString section = QString::fromLatin1(DialogDisplaySection());
    if (!settings.ReadBool(section, key, true))
        return false;
    request.checkBox = true;
    request.placement = CurrentDialogsProfile().placement;
    *reply = platform::ShowMessage(request);
    settings.WriteBool(section, key, !reply->checked);
    return true;
}

enum class Question { YesNo, OkCancel };

bool Ask(Question kind, const QString &text, platform::Settings *settings, const QString &key, bool defaultAnswer,
         bool quiet)
{
    const MessageButton first = kind == Question::YesNo ? MessageButton::Yes : MessageButton::Ok;
    const MessageButton second = kind == Question::YesNo ? MessageButton::No : MessageButton::Cancel;
    LogHere(text, kSource, __LINE__);
    if (quiet)
        return defaultAnswer;
    MessageRequest request;
    request.text = text;
    request.buttons = {first, second};
    MessageReply reply;
    if (settings) {
        request.caption = QStringLiteral("Confirm");
        request.icon = MessageIcon::Question;
        // The default answer is the focused button here too: a key that
        // reaches the box unasked (a held space bar) must not say Yes.
        request.defaultButton = defaultAnswer ? first : second;
        if (!ShowKeyed(request, *settings, key, &reply))
            return defaultAnswer;
    } else {
        request.caption = QStringLiteral("Confirm?");
        request.icon = kind == Question::YesNo ? MessageIcon::Question : MessageIcon::Information;
        request.defaultButton = defaultAnswer ? first : second;
        reply = platform::ShowMessage(request);
    }
    const bool yes = reply.button == first;
    if (kind == Question::YesNo)
        LogHere(yes ? QStringLiteral("Answer: YES") : QStringLiteral("Answer: NO"), kSource, __LINE__);
    else
        LogHere(yes ? QStringLiteral("Answer: OK") : QStringLiteral("Answer: Cancel"), kSource, __LINE__);
    return yes;
}

// A plain box with an OK button, brought to the foreground.
void ShowPlain(const QString &caption, MessageIcon icon, const QString &text)
{
    MessageRequest request;
    request.caption = caption;
    request.text = text;
    request.icon = icon;
    request.foreground = true;
    platform::ShowMessage(request);
}

void ShowInformationBox(const QString &text, platform::Settings *settings, const QString &key, bool quiet,
                        bool okOnly, const QString &logSource)
{
    LogHere(text, logSource, 0);
    if (quiet) {
        WriteStandardErrorLine(text);
        return;
    }
    if (!settings) {
        ShowPlain(QStringLiteral("Info"), MessageIcon::Information, text);
        return;
    }
    MessageRequest request;
    request.caption = QStringLiteral("Information");
    request.text = text;
    request.icon = MessageIcon::Information;
    if (!okOnly)
        request.buttons.push_back(MessageButton::Cancel);
    MessageReply reply;
    ShowKeyed(request, *settings, key, &reply);
}

// The place name ShowErrorAt puts into its text.
QString ErrorPlace(const QString &source)
{
    if (CurrentDialogsProfile().versionInErrorAt) {
        QString name = source.mid(qMax(source.lastIndexOf(QLatin1Char('/')), source.lastIndexOf(QLatin1Char('\\'))) + 1);
        const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
        return dot > 0 ? name.left(dot) : name;
    }
    qsizetype cut = source.lastIndexOf(QLatin1Char('/'));
    if (cut < 0)
        cut = source.lastIndexOf(QLatin1Char('\\'));
    return source.mid(cut + 1).left(99);
}

void ReportCaught(const char *owner, const char *sourceFile, unsigned line, const QString &message) noexcept
{
    try {
        QString text = QStringLiteral("Exception caught: ") + QString::fromUtf8(sourceFile) + QLatin1Char(':')
            + QString::number(line) + QLatin1String("; ") + message;
        if (CurrentDialogsProfile().stackField)
            text += QLatin1String(" <>");
        LogToFile(text, QString::fromUtf8(sourceFile), 0, 0);
        if (g_exceptionBoxesQuiet || LogCapture::Active()) {
            WriteStandardErrorLine(text);
            return;
        }
        MessageRequest request;
        request.caption = owner && *owner ? QStringLiteral("Program Error in ") + QString::fromUtf8(owner)
                                          : QStringLiteral("Program Error");
        request.text = text;
        platform::ShowMessage(request);
    } catch (...) {
        // Reporting must never throw out of a handler.
    }
}

} // namespace

const DialogsProfile &ProfileOf(DialogsBuild build)
{
    switch (build) {
    case DialogsBuild::Corvell:
        return kCorvell;
    case DialogsBuild::Fenwray:
        return kFenwray;
    case DialogsBuild::Dellmoor:
        return kDellmoor;
    case DialogsBuild::Brantholm:
        break;
    }
    return kBrantholm;
}

void SetDialogsBuild(DialogsBuild build)
{
    g_build = build;
    MaxLogSize = ProfileOf(build).maxLogSize;
}

DialogsBuild CurrentDialogsBuild() { return g_build; }

const DialogsProfile &CurrentDialogsProfile() { return ProfileOf(g_build); }

void SetExceptionBoxesQuiet(bool quiet) { g_exceptionBoxesQuiet = quiet; }

LogCapture::LogCapture()
    : Outer(t_logCapture)
{
    t_logCapture = this;
}

LogCapture::~LogCapture() { t_logCapture = Outer; }

bool LogCapture::Active() { return t_logCapture != nullptr; }

void LogCapture::Replay(const Held &lines)
{
    for (const Line &held : lines)
        LogToFile(held.text, held.source, held.line, held.cap);
}

void SetMessagesToStandardError(bool on) { g_messagesToStandardError = on; }

StandardErrorPrefix::StandardErrorPrefix(const QString &prefix)
    : previous_(std::exchange(g_standardErrorPrefix, prefix))
{
}

StandardErrorPrefix::~StandardErrorPrefix() { g_standardErrorPrefix = previous_; }

void WriteStandardErrorLine(const QString &text)
{
    if (!g_messagesToStandardError)
        return;
    QString line = platform::ShownText(g_standardErrorPrefix + text.trimmed());
    for (QChar &c : line)
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n'))
            c = QLatin1Char(' ');
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stderr);
    std::fflush(stderr);
}

int LogToFile(const QString &text, const QString &source, unsigned line, int32_t cap)
{
    try {
        if (t_logCapture) {
            t_logCapture->Lines.push_back({text, source, line, cap});
            return 0;
        }
        if (LogFilePath.isEmpty())
            return 0;
        // Trimming reads only a regular file's tail (a named pipe or a
        // device has no size) and replaces only a regular file.
        if (cap > 0 && !TrimLog(LogFilePath, cap))
            return 1;
        const int fd = OpenLog(LogFilePath);
        if (fd < 0)
            return 0;
        const QByteArray bytes = ComposeLogLine(text, source, line);
        QFile log;
        if (log.open(fd, QIODevice::WriteOnly | QIODevice::Append, QFileDevice::AutoCloseHandle))
            log.write(bytes);
        else
            ::close(fd);
        return 0;
    } catch (...) {
        return 2;
    }
}

void ReportOwnFileRefused(const QString &path, const QString &text)
{
    if (!FirstReportOf(path))
        return;
    LogHere(text, kSource, __LINE__);
    WriteErrorLine(text);
}

namespace {

void ReportSettingsFileRefused(const QString &path, const QString &reason, bool quiet)
{
    if (!FirstReportOf(path))
        return;
    const QString text = QStringLiteral("The settings file %1 cannot be used: %2. The program uses its default "
                                        "settings and leaves the file unchanged.")
                             .arg(path, reason);
    // Standard error first: once the log holds the text, both do.
    WriteErrorLine(text);
    LogHere(text, kSource, __LINE__);
    if (!quiet && platform::FolderExists(path))
        GuardedVoid([&] { ShowPlain(QStringLiteral("Error"), MessageIcon::Error, text); });
}

} // namespace

void SayOwnFileItself(const QString &path) { FirstReportOf(path); }

void ReportSettingsRefused(const platform::Settings *settings, bool quiet)
{
    if (!settings)
        return;
    // A file that cannot be written is said by the store, once with its
    // failed writes.
    if (!settings->Refusal().isEmpty())
        ReportSettingsFileRefused(settings->FilePath(), settings->Refusal(), quiet);
}

void ReportSettingsNotWritten(const QString &text, const QString &source, unsigned line)
{
    LogHere(text, source, line);
    WriteErrorLine(text);
}

void ReportSettingsProblems()
{
    platform::Settings::SetProblemReport(
        [](const QString &text) { ReportSettingsNotWritten(text, kSource, __LINE__); });
}

void ReportQtSettingsRefused(bool quiet)
{
    if (!platform::QtSettingsRefusal().isEmpty())
        ReportSettingsFileRefused(platform::QtSettingsFile(), platform::QtSettingsRefusal(), quiet);
}

int LogText(const wchar_t *text, const wchar_t *source, unsigned line, int32_t cap)
{
    return Guarded(2, [&] {
        return LogToFile(text ? QString::fromWCharArray(text) : QString(),
                         source ? QString::fromWCharArray(source) : QString(), line, cap);
    });
}

bool ConfirmYesNo(const QString &text, platform::Settings *settings, const QString &key, bool defaultAnswer,
                  bool quiet)
{
    return Guarded(defaultAnswer, [&] { return Ask(Question::YesNo, text, settings, key, defaultAnswer, quiet); });
}

bool ConfirmOkCancel(const QString &text, platform::Settings *settings, const QString &key, bool defaultAnswer,
                     bool quiet)
{
    return Guarded(defaultAnswer, [&] { return Ask(Question::OkCancel, text, settings, key, defaultAnswer, quiet); });
}

void ShowError(const QString &text, bool quiet)
{
    GuardedVoid([&] {
        LogHere(text, kSource, 0);
        if (quiet)
            WriteStandardErrorLine(text);
        else
            ShowPlain(QStringLiteral("Error"), MessageIcon::Error, text);
    });
}

void ShowWarning(const QString &text, bool quiet)
{
    GuardedVoid([&] {
        LogHere(text, kSource, 0);
        if (quiet)
            WriteStandardErrorLine(text);
        else
            ShowPlain(QStringLiteral("Info"), MessageIcon::Warning, text);
    });
}

void ShowInformation(const QString &text, platform::Settings *settings, const QString &key, bool quiet)
{
    GuardedVoid([&] {
        ShowInformationBox(text, settings, key, quiet, !CurrentDialogsProfile().informationCancel, kSource);
    });
}

void ShowInformationOk(const QString &text, platform::Settings *settings, const QString &key, bool quiet)
{
    GuardedVoid([&] { ShowInformationBox(text, settings, key, quiet, true, QString()); });
}

void ShowInfo(const QString &text, bool quiet) { ShowInformation(text, nullptr, QString(), quiet); }

void ShowErrorAt(const QString &text, const QString &source, unsigned line, bool quiet)
{
    GuardedVoid([&] {
        QString full = text + QLatin1String(" (");
        if (CurrentDialogsProfile().versionInErrorAt)
            full += ProgramVersionText + QLatin1Char(':');
        full += ErrorPlace(source) + QLatin1Char(':') + QString::number(line) + QLatin1Char(')');
        LogHere(full, source, line);
        if (quiet)
            WriteStandardErrorLine(full);
        else
            ShowPlain(QStringLiteral("Error"), MessageIcon::Error, full);
    });
}

void ReportException(const char *owner, const char *sourceFile, unsigned line, const std::exception &e)
{
    ReportCaught(owner, sourceFile, line, QString::fromUtf8(e.what()));
}

void ReportException(const char *owner, const char *sourceFile, unsigned line)
{
    ReportCaught(owner, sourceFile, line, QStringLiteral("unknown exception"));
}
