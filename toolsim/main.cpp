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

#include <QStringList>
#include <QTextStream>
#include <cstdio>

int main(int argc, char **argv)
{
    QTextStream out(stdout);
    QTextStream err(stderr);
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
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
    err << "Usage: toolsim gen --help | toolsim tool --help | toolsim boot --help | toolsim check --help | "
           "toolsim relay --help\n";
    return 2;
}
