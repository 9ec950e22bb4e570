#include "lib/common/ProgramCommandLine.h"

#include "Version.h"
#include "platform/FileNames.h"

#include <cstdio>
#include <cstdlib>

namespace {

void Print(std::FILE *stream, const QString &text)
{
    const QByteArray bytes = text.toLocal8Bit();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

bool Set(const char *name)
{
    const char *value = std::getenv(name);
    return value && *value;
}

} // namespace

TInfoRequest CommandLineAsksInfo(const QStringList &arguments)
{
    for (const QString &argument : arguments) {
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h") || argument == QLatin1String("/?"))
            return TInfoRequest::Usage;
        if (argument == QLatin1String("--version"))
            return TInfoRequest::Version;
    }
    return TInfoRequest::None;
}

QStringList CommandLineArguments(int argc, char **argv)
{
    QStringList arguments;
    for (int i = 1; i < argc; ++i)
        arguments.append(platform::FileNameFromBytes(argv[i]));
    return arguments;
}

QString ProgramVersionLine(const QString &name)
{
    return name
        + QStringLiteral(" %1.%2.%3.%4")
              .arg(VORTREL_VERSION_MAJOR)
              .arg(VORTREL_VERSION_MINOR)
              .arg(VORTREL_VERSION_RELEASE)
              .arg(VORTREL_VERSION_BUILD);
}

bool AnswerInfoRequest(const QStringList &arguments, const QString &usage, const QString &name)
{
    switch (CommandLineAsksInfo(arguments)) {
    case TInfoRequest::None:
        return false;
    case TInfoRequest::Usage:
        Print(stdout, usage);
        return true;
    case TInfoRequest::Version:
        Print(stdout, ProgramVersionLine(name) + QLatin1Char('\n'));
        return true;
    }
    return false;
}

bool WindowDisplayAvailable(const QString &program, const QStringList &arguments)
{
    if (Set("DISPLAY") || Set("WAYLAND_DISPLAY") || Set("QT_QPA_PLATFORM") || arguments.contains(QLatin1String("-platform")))
        return true;
    Print(stderr, program
                      + QStringLiteral(": no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set); "
                                       "start it in a desktop session\n"));
    return false;
}
