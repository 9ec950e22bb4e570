// toolsim: test tools of the survey suite. Verbs:
//   gen   write a synthetic survey (depth/time, survey data, calibration and truth files)
#include "toolsim/survey/GenCommand.h"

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
    err << "Usage: toolsim gen --help\n";
    return 2;
}
