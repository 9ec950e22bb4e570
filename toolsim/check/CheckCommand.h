#pragma once
// toolsim check: compares a processed survey's result files (".csv", one per
// hole) with the generator's truth file and prints a short table per hole.
#include <QStringList>
#include <QTextStream>

namespace toolsim {

int RunCheckCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace toolsim
