#pragma once
// The "boot" verb of the toolsim command: the tool's bootloader on a
// pseudo-terminal. It prints the path of the port to open, then one line for
// each event (blocks verified, errors reported, aborts), until it is killed.
#include <QStringList>
#include <QTextStream>

namespace toolsim {

struct BootSetup;

// Reads the words after "boot" into a setup; false with a message.
bool BootFromArguments(const QStringList &args, BootSetup *setup, bool *paced, QString *error);

// args: the words after "boot". Returns the process exit code on failure;
// on success it serves until killed.
int RunBootCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace toolsim
