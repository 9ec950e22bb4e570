#pragma once
// Opening a file the user named for reading, refusing what is not a plain
// file. A named pipe would block the open (and the read) until some other
// program writes into it; a folder or a device is never a file of ours.
#include <QFile>
#include <QString>

namespace platform {

// Opens `file` (its name set) read-only. False with `reason` ("no such file",
// "it is a folder", "it is not a regular file (a named pipe, device or
// socket)", or the system's reason) when it cannot be read; never blocks.
bool OpenRegularFile(QFile &file, QString *reason);

} // namespace platform
