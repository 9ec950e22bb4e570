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
// start, before the first dialog; without the root Qt's own place is used.
// The file goes through the check of a settings file first: when it is
// refused (a named pipe, a device, a folder, a link to nothing, too large),
// it is left as it is, Qt reads and writes no state of its own this run, and
// QtSettingsRefusal() says why.
//
// Qt writes its file at once and whole, without the lock of the settings
// writers. So Qt is given a copy of the file in a folder of this process
// (in the private run folder), and what it changes there is written into the
// file by the settings store (platform/Settings), value by value, under the
// lock: waiting for it, holding the change and saying so as every settings
// write does. The copy is taken in when Qt has written it (WriteQtSettings)
// and as the application object goes. Where there is no private run folder
// Qt writes its file itself.
void KeepQtSettingsUnderRoot();
// Writes what Qt changed in its copy since it was last taken in; false when
// the change is held (Settings::WriteChanges).
bool WriteQtSettings();
// Qt's own settings file ("" when the config folder is not available).
QString QtSettingsFile();
// Why KeepQtSettingsUnderRoot refused it; "" when it is used.
QString QtSettingsRefusal();

} // namespace platform
