#pragma once
// The folders the programs keep their files in. Every folder is returned with a
// trailing '/' and is created (with its parents) when missing; an empty text
// means the folder is not available.
//
// All of them live under one root: $VORTREL_ROOT when it is set (tests and
// portable installations), else the user's XDG folders:
//
//   folder                  under $VORTREL_ROOT    without it
//   config (settings keys)  config/                $XDG_CONFIG_HOME
//   common app data         appdata/               $XDG_DATA_HOME
//   common desktop          Desktop/               the XDG desktop folder
//   common documents        Documents/             the XDG documents folder
#include <QString>

namespace platform {

// Folder of the running executable.
QString ProgramFolder();

// Root of the settings files that stand in for registry keys.
QString ConfigFolder();
// Where ConfigFolder() lies, made or not (for messages when it cannot be made).
QString ConfigFolderPath();

// The common application-data folder (the programs add "Tarnwick/Vortrel/").
QString CommonAppDataFolder();

QString CommonDesktopFolder();
QString CommonDocumentsFolder();

// `path` with a trailing '/' (unchanged when empty or when it has one).
QString WithTrailingSlash(const QString &path);

// Creates `folder` with its parents; true when it exists afterwards.
bool EnsureFolder(const QString &folder);

// Under $VORTREL_ROOT, Qt's own settings (the file dialogs' last folder,
// history and side bar, "QtProject.conf") go to the root's config folder
// beside the programs' keys, not to the user's. Called by every program at
// start, before the first dialog; without the root Qt keeps its own place.
// The file goes through the check of a settings file first: when it is
// refused (a named pipe, a device, a folder, a link to nothing, too large),
// it is left as it is, Qt reads and writes no state of its own this run, and
// QtSettingsRefusal() says why.
void KeepQtSettingsUnderRoot();
// Qt's own settings file ("" when the config folder is not available).
QString QtSettingsFile();
// Why KeepQtSettingsUnderRoot refused it; "" when it is used.
QString QtSettingsRefusal();

} // namespace platform
