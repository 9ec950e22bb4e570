#pragma once
// The "gen" verb of the toolsim command: writes a synthetic survey from a
// design file or a preset.
#include <QStringList>
#include <QTextStream>

namespace toolsim {

// args: the words after "gen". Returns the process exit code.
int RunGenCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace toolsim
