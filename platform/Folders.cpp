#include "platform/Folders.h"

#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/InputFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <cerrno>
#include <sys/stat.h>

namespace platform {
namespace {

// `sub` below $VORTREL_ROOT, else the standard location.
QString RootedFolderPath(const char *sub, QStandardPaths::StandardLocation location)
{
    const QString root = qEnvironmentVariable("VORTREL_ROOT");
    return root.isEmpty() ? QStandardPaths::writableLocation(location) : QDir(root).filePath(QString::fromLatin1(sub));
}

// The same, created when missing.
QString RootedFolder(const char *sub, QStandardPaths::StandardLocation location)
{
    const QString folder = RootedFolderPath(sub, location);
    if (folder.isEmpty() || !EnsureFolder(folder))
        return {};
    return WithTrailingSlash(QDir::cleanPath(QDir(folder).absolutePath()));
}

QString g_qtSettingsRefusal;

// Why the settings file at `path` is not to be read ("" when it is, or when
// nothing is there): the check every reader of a settings file makes.
QString SettingsFileRefusal(const QString &path)
{
    QString reason;
    if (ReplaceTarget(path, &reason).isEmpty())
        return reason;
    QFile file(path);
    int error = 0;
    return OpenInputFile(file, SETTINGS_FILE, &reason, &error) || error == ENOENT ? QString() : reason;
}

} // namespace

QString WithTrailingSlash(const QString &path)
{
    if (path.isEmpty() || path.endsWith(QLatin1Char('/')))
        return path;
    return path + QLatin1Char('/');
}

bool EnsureFolder(const QString &folder)
{
    if (folder.isEmpty())
        return false;
    // By the bytes of the name, each missing folder from the top down.
    const QByteArray name = FileNameBytes(AbsoluteFileName(folder));
    struct stat status {};
    for (qsizetype end = name.indexOf('/', 1); end != -1 || name.size() > 1; end = name.indexOf('/', end + 1)) {
        const QByteArray part = end == -1 ? name : name.left(end);
        if (::mkdir(part.constData(), 0777) != 0 && errno != EEXIST)
            return false;
        if (end == -1)
            break;
    }
    return ::stat(name.constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

QString ProgramFolder()
{
    QString dir;
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return WithTrailingSlash(dir);
}

void KeepQtSettingsUnderRoot()
{
    const QString folder = ConfigFolderPath();
    const bool rooted = !qEnvironmentVariableIsEmpty("VORTREL_ROOT");
    // Qt reads its file whole, without a bound and waiting as long as a
    // named pipe gives nothing: it is checked as the programs' own settings
    // are, and when refused Qt is sent where no file can be (below the null
    // device), so its dialogs start without their state and keep none.
    g_qtSettingsRefusal = folder.isEmpty() ? QString() : SettingsFileRefusal(QtSettingsFile());
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        if (!g_qtSettingsRefusal.isEmpty())
            QSettings::setPath(format, QSettings::UserScope, QStringLiteral("/dev/null"));
        else if (rooted)
            QSettings::setPath(format, QSettings::UserScope, folder);
    }
}

QString QtSettingsFile()
{
    const QString folder = ConfigFolderPath();
    return folder.isEmpty() ? QString() : WithTrailingSlash(folder) + QStringLiteral("QtProject.conf");
}

QString QtSettingsRefusal() { return g_qtSettingsRefusal; }

QString ConfigFolder() { return RootedFolder("config", QStandardPaths::GenericConfigLocation); }

QString ConfigFolderPath() { return RootedFolderPath("config", QStandardPaths::GenericConfigLocation); }

QString CommonAppDataFolder() { return RootedFolder("appdata", QStandardPaths::GenericDataLocation); }

QString CommonDesktopFolder() { return RootedFolder("Desktop", QStandardPaths::DesktopLocation); }

QString CommonDocumentsFolder() { return RootedFolder("Documents", QStandardPaths::DocumentsLocation); }

} // namespace platform
