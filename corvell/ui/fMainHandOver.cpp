/*
 * Carries a second start's command line over to the running instance and checks, before sending,
 * that a depth file named on it survives the trip. The arguments are joined into one text, with
 * blanks quoted, and turned into 8-bit Cp1252 bytes. The receiver reverses this by cutting the
 * bytes at a zero, reading them back and taking off one pair of quotes. HandOverNames opens the
 * named file and runs the same round trip to compare names. HandOverToRunningInstance then
 * activates the running window and delivers the bytes.
 */
#include "corvell/ui/fMainHandOver.h"

#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/InputFile.h"
#include "platform/InstanceChannel.h"

#include <unistd.h>

namespace {

// The command line as one text, before it is made 8-bit.
QString JoinedArguments(const QStringList &arguments)
{
    QStringList parts = arguments;
    // A part with a blank is quoted as a command line quotes it, unless it
    // came quoted already (a launcher that passes the quotes on).
    const auto quoted = [](const QString &part) {
        // Needs at least two characters, so a lone `"` counts as unquoted and gets wrapped.
        return part.size() >= 2 && part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"'));
    };
    for (QString &part : parts)
        if (part.contains(QLatin1Char(' ')) && !quoted(part))
            part = QLatin1Char('"') + part + QLatin1Char('"');
    return parts.join(QLatin1Char(' '));
}

// The receiver's reading of the text: one pair of surrounding double quotes
// removed (a leading quote drops the first and the last character).
QString Unquoted(QString text)
{
    if (text.startsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

} // namespace

QByteArray HandOverText(const QStringList &arguments)
{
    return platform::ToCp1252(JoinedArguments(arguments));
}

QString HandOverArgument(const QByteArray &data)
{
    // Counts raw bytes before the zero is cut, so an over-long buffer is refused even if a zero
    // comes early.
    if (data.size() > kMaxHandOverLength)
        return {};
    QByteArray bytes = data;
    // Anything after the first zero byte is dropped.
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    return Unquoted(platform::FromCp1252(bytes));
}

QStringList HandOverNames(const QStringList &arguments, QString *problem)
{
    if (arguments.isEmpty())
        return {};
    // Arguments {"my", "file.dth"} join to `my file.dth`, the same name the receiver would read,
    // then made absolute here.
    const QString name = platform::AbsoluteFileName(Unquoted(JoinedArguments(arguments)));
    QString reason;
    // The file is opened only to prove it can be read as a depth/time file; the descriptor is
    // closed at once.
    const int fd = OpenInputFile(name, DEPTH_TIME_FILE, &reason);
    if (fd < 0) {
        *problem = QStringLiteral("Could not open depth file ") + name + QStringLiteral(": ") + reason;
        return {};
    }
    ::close(fd);
    // Round trip of the finished name: a name longer than kMaxHandOverLength bytes (counting 2
    // added quotes when it holds a blank), or one with characters Cp1252 lacks, comes back
    // different.
    if (HandOverArgument(HandOverText({name})) != name) {
        *problem = QStringLiteral("Could not hand the depth file ") + name
                   + QStringLiteral(" to the running program: its name is longer than %1 bytes or holds characters "
                                    "the hand-over cannot carry.")
                         .arg(kMaxHandOverLength);
        return {};
    }
    return {name};
}

bool HandOverToRunningInstance(const QStringList &arguments, QString *problem)
{
    const QString name = CorvellWindowClassName();
    // The activation is sent whatever follows, and its result is not checked.
    platform::InstanceChannel::Send(name, {kActivateMessage, {}}, kHandOverTimeoutMs);
    if (arguments.isEmpty())
        return true;
    // Used only in the messages, joined without quoting.
    const QString file = arguments.join(QLatin1Char(' '));
    switch (platform::InstanceChannel::Deliver(name, {platform::kCopyDataMessage, HandOverText(arguments)},
                                               kHandOverTimeoutMs)) {
    case platform::Delivery::Handled:
        return true;
    case platform::Delivery::NotTaken:
        *problem = QStringLiteral("The running Corvell has not answered; it has not opened the depth file ") + file
                   + QStringLiteral(" and will not open it from this start.");
        return false;
    case platform::Delivery::Unanswered:
        // Unanswered leaves the switch and gets the message below, as does any value not listed.
        break;
    }
    *problem = QStringLiteral("The running Corvell ended without answering; the depth file ") + file
               + QStringLiteral(" was not handled.");
    return false;
}
