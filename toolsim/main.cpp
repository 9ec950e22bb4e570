// toolsim: test tools of the survey suite. Verbs:
//   gen   write a synthetic survey (depth/time, survey data, calibration and truth files)
//   tool  the simulated tool on a pseudo-terminal
//   boot  the tool's simulated bootloader on a pseudo-terminal
//   check a processed survey's result files against the truth file
//   relay a worn line between a program and the simulated tool
#include "toolsim/boot/BootCommand.h"
#include "toolsim/check/CheckCommand.h"
#include "toolsim/relay/RelayCommand.h"
#include "toolsim/survey/GenCommand.h"
#include "toolsim/tool/ToolCommand.h"
#include "Version.h"
#include "platform/FileNames.h"

#include <QStringList>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << platform::FileNameFromBytes(argv[i]); // a file's name keeps every byte it came as
    if (!args.isEmpty() && args.first() == QLatin1String("gen"))
        return toolsim::RunGenCommand(args.mid(1), out, err);
    if (!args.isEmpty() && args.first() == QLatin1String("tool"))
        return toolsim::RunToolCommand(args.mid(1), out, err);
    if (!args.isEmpty() && args.first() == QLatin1String("boot"))
        return toolsim::RunBootCommand(args.mid(1), out, err);
    if (!args.isEmpty() && args.first() == QLatin1String("check"))
        return toolsim::RunCheckCommand(args.mid(1), out, err);
    if (!args.isEmpty() && args.first() == QLatin1String("relay"))
        return toolsim::RunRelayCommand(args.mid(1), out, err);
    if (args.size() == 1 && args.first() == QLatin1String("--version")) {
        out << "toolsim " << VORTREL_VERSION_MAJOR << '.' << VORTREL_VERSION_MINOR << '.' << VORTREL_VERSION_RELEASE
            << '.' << VORTREL_VERSION_BUILD << '\n';
        return 0;
    }
    const bool asked = args.size() == 1
        && (args.first() == QLatin1String("--help") || args.first() == QLatin1String("-h")
            || args.first() == QLatin1String("/?"));
    QTextStream &to = asked ? out : err;
    to << "Usage: toolsim <verb> [options]\n"
          "Test tools of the survey suite:\n"
          "  gen    write a synthetic survey (depth/time, survey data, calibration and truth files)\n"
          "  tool   the simulated tool on a pseudo-terminal\n"
          "  boot   the tool's simulated bootloader on a pseudo-terminal\n"
          "  check  compare a processed survey's result files with its truth file\n"
          "  relay  a worn line between a program and the simulated tool\n"
          "'toolsim <verb> --help' describes a verb's options;\n"
          "'toolsim --version' prints the version.\n";
    return asked ? 0 : 2;
}
