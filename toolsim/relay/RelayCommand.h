#pragma once
// `toolsim relay`: a worn line between a program and a port. It opens a
// pseudo-terminal of its own (its path is the first line it prints) and a
// port (the simulated tool's), passes everything the program sends on
// unchanged and everything the port sends back through the line's faults:
// bytes dropped, doubled or changed at a byte of that stream (or of the
// reply to a given command), the line cut or stalled there, as a worn cable, a loose plug or an overrun USB adapter
// does. The line rate the program sets is set on the port too.
#include <QStringList>
#include <QTextStream>

namespace toolsim {

int RunRelayCommand(const QStringList &args, QTextStream &out, QTextStream &err);

} // namespace toolsim
