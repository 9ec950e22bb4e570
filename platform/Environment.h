#pragma once
// Names of files and folders the environment holds, read by their bytes.
// Qt's own calls (qEnvironmentVariable, QStandardPaths, QDir::homePath and
// tempPath) decode them, so a root or home folder named in no UTF-8 turns
// into a name of U+FFFD and the programs make a folder of that name beside
// the user's. This is the one place the programs take such names from the
// environment (scripts/check-file-names holds every other to it); each name
// keeps every byte (platform/FileNames).
#include <QString>

namespace platform {

// The name held by the environment variable `variable`; "" when it is unset
// or empty.
QString EnvironmentFileName(const char *variable);

// The user's folders as Qt's standard paths find them, every byte kept:
// $XDG_CONFIG_HOME (an absolute one), else ~/.config; $XDG_DATA_HOME, else
// ~/.local/share; the desktop and documents folders that the user's
// "user-dirs.dirs" names, else ~/Desktop and ~/Documents.
enum class UserFolder { Config, Data, Desktop, Documents };
QString UserFolderPath(UserFolder folder);

// The folder of temporary files: $TMPDIR, else /tmp.
QString TemporaryFolder();

// The program `name` found on $PATH (a regular file this user may run); ""
// when there is none.
QString ProgramOnPath(const QString &name);

} // namespace platform
