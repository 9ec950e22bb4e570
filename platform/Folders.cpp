/*
 * Resolves the programs' folders, each under $VORTREL_ROOT when it is set or else in the user's
 * own folder, and creates them when they are missing. Names reach the system through FileNames'
 * byte conversion, so a name that is not valid text still arrives as it is. EnsureFolder makes
 * each ancestor in turn, then checks that the result is a folder.
 */
#include "platform/Folders.h"

#include "platform/Environment.h"
#include "platform/FileNames.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <cerrno>
#include <sys/stat.h>

namespace platform {
namespace {

// `sub` below $VORTREL_ROOT, else the user's folder; both by the bytes of
// their names.
QString RootedFolderPath(const char *sub, UserFolder folder)
{
    // An unset or empty root falls back to the user folder; with the root "/r", ConfigFolderPath
    // gives "/r/config".
    const QString root = EnvironmentFileName("VORTREL_ROOT");
    return AbsoluteFileName(root.isEmpty() ? UserFolderPath(folder)
                                           : WithTrailingSlash(root) + QString::fromLatin1(sub));
}

// The same, created when missing.
QString RootedFolder(const char *sub, UserFolder location)
{
    const QString folder = RootedFolderPath(sub, location);
    if (folder.isEmpty() || !EnsureFolder(folder))
        return {};
    return WithTrailingSlash(folder);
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
    // Stops at each '/' after the first byte, so "/a/b" makes "/a" and then "/a/b". EEXIST is
    // passed over because the closing stat decides, and "/" alone skips the loop.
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
    // By the bytes of its name: Qt decodes the application's path.
    const QString program = ProgramFile();
    if (!program.isEmpty())
        return WithTrailingSlash(FolderOf(program));
    QString dir;
    // Without an application object, the folder comes from the executable's link in /proc.
    if (QCoreApplication::instance())
        dir = QCoreApplication::applicationDirPath();
    else
        dir = QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath();
    return WithTrailingSlash(dir);
}

QString ConfigFolder() { return RootedFolder("config", UserFolder::Config); }

QString ConfigFolderPath() { return RootedFolderPath("config", UserFolder::Config); }

QString CommonAppDataFolder() { return RootedFolder("appdata", UserFolder::Data); }

QString CommonDesktopFolder() { return RootedFolder("Desktop", UserFolder::Desktop); }

QString CommonDocumentsFolder() { return RootedFolder("Documents", UserFolder::Documents); }

} // namespace platform
