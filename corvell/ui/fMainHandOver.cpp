#include "corvell/ui/fMainHandOver.h"

#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/InputFile.h"
#include "platform/InstanceChannel.h"

#include <unistd.h>

QByteArray HandOverText(const QStringList &arguments)
{
    QStringList parts = arguments;
    // A part with a blank is quoted as a command line quotes it, unless it
    // came quoted already (a launcher that passes the quotes on).
    const auto quoted = [](const QString &part) {
        return part.size() >= 2 && part.startsWith(QLatin1Char('"')) && part.endsWith(QLatin1Char('"'));
    };
    for (QString &part : parts)
        if (part.contains(QLatin1Char(' ')) && !quoted(part))
            part = QLatin1Char('"') + part + QLatin1Char('"');
    return platform::ToCp1252(parts.join(QLatin1Char(' ')));
}

QString HandOverArgument(const QByteArray &data)
{
    if (data.size() > kMaxHandOverLength)
        return {};
    QByteArray bytes = data;
    const qsizetype zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    QString text = platform::FromCp1252(bytes);
    if (text.startsWith(QLatin1Char('"')))
        text = text.mid(1, text.size() - 2);
    return text;
}

QStringList HandOverNames(const QStringList &arguments, QString *problem)
{
    if (arguments.isEmpty())
        return {};
    const QString name = platform::AbsoluteFileName(HandOverArgument(HandOverText(arguments)));
    QString reason;
    const int fd = OpenInputFile(name, DEPTH_TIME_FILE, &reason);
    if (fd < 0) {
        *problem = QStringLiteral("Could not open depth file ") + name + QStringLiteral(": ") + reason;
        return {};
    }
    ::close(fd);
    if (HandOverArgument(HandOverText({name})) != name) {
        *problem = QStringLiteral("Could not hand the depth file ") + name
                   + QStringLiteral(" to the running program: its name is longer than %1 bytes or holds characters "
                                    "the hand-over cannot carry.")
                         .arg(kMaxHandOverLength);
        return {};
    }
    return {name};
}

void HandOverToRunningInstance(const QStringList &arguments)
{
    const QString name = CorvellWindowClassName();
    platform::InstanceChannel::Send(name, {kActivateMessage, {}}, kHandOverTimeoutMs);
    if (!arguments.isEmpty())
        platform::InstanceChannel::Send(name, {platform::kCopyDataMessage, HandOverText(arguments)},
                                        kHandOverTimeoutMs);
}
