#include "tests/support/OwnFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace testing_support {
namespace {

// The numbers of the null device: a node of the test's own with them reads
// and writes like /dev/null, so nothing is lost when a program opens it.
const dev_t kNullDevice = makedev(1, 3);

QByteArray Name(const QString &path) { return QFile::encodeName(path); }

// Makes `path` take no writes: immutable, else read-only (which the superuser
// would write all the same). The system's answer to a write, or "".
QString Lock(const QString &path, mode_t readOnly)
{
    if (SetImmutable(path, true))
        return QString::fromLocal8Bit(std::strerror(EPERM));
    if (::geteuid() != 0 && ::chmod(Name(path).constData(), readOnly) == 0)
        return QString::fromLocal8Bit(std::strerror(EACCES));
    return {};
}

} // namespace

bool SetImmutable(const QString &path, bool on)
{
    const int fd = ::open(Name(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

std::vector<OwnFile> OwnFileForms(const QString &kindName, qint64 maxSize)
{
    std::vector<OwnFile> forms = {
        {OwnFile::NamedPipe, "named pipe", QStringLiteral("it is a named pipe")},
        {OwnFile::DeviceNode, "device node", QStringLiteral("it is a device")},
        {OwnFile::LinkToDeviceNode, "link to a device node", QStringLiteral("it is a device")},
        {OwnFile::LinkToNamedPipe, "link to a named pipe", QStringLiteral("it is a named pipe")},
        {OwnFile::DanglingLink, "link to nothing", QStringLiteral("it is a link to a file that is not there")},
        {OwnFile::LinkToRegularFile, "link to a regular file", QString()},
    };
    if (maxSize > 0)
        forms.push_back({OwnFile::TooLarge, "too large",
                         QStringLiteral("it is too large to be a %1 (%2 bytes)").arg(kindName).arg(maxSize + 1)});
    return forms;
}

QString OwnFileTarget(const QString &path) { return path + QStringLiteral(".target"); }

bool MakeOwnFile(const OwnFile &file, const QString &path, qint64 maxSize)
{
    const QByteArray name = Name(path);
    const QByteArray target = Name(OwnFileTarget(path));
    ::unlink(name.constData());
    ::unlink(target.constData());
    switch (file.Made) {
    case OwnFile::NamedPipe:
        return ::mkfifo(name.constData(), 0600) == 0;
    case OwnFile::DeviceNode:
        return ::mknod(name.constData(), S_IFCHR | 0600, kNullDevice) == 0;
    case OwnFile::LinkToDeviceNode:
        return ::mknod(target.constData(), S_IFCHR | 0600, kNullDevice) == 0
               && ::symlink(target.constData(), name.constData()) == 0;
    case OwnFile::LinkToNamedPipe:
        return ::mkfifo(target.constData(), 0600) == 0 && ::symlink(target.constData(), name.constData()) == 0;
    case OwnFile::DanglingLink:
        return ::symlink(target.constData(), name.constData()) == 0;
    case OwnFile::TooLarge: {
        QFile sparse(path);
        return sparse.open(QIODevice::WriteOnly) && sparse.resize(maxSize + 1);
    }
    case OwnFile::LinkToRegularFile: {
        QFile regular(OwnFileTarget(path));
        return regular.open(QIODevice::WriteOnly) && regular.write("a user's own text\n") > 0
               && ::symlink(target.constData(), name.constData()) == 0;
    }
    }
    return false;
}

QString OwnFileChange(const OwnFile &file, const QString &path, qint64 maxSize)
{
    const QByteArray name = Name(path);
    const QByteArray target = Name(OwnFileTarget(path));
    struct stat at {};
    struct stat behind {};
    const bool there = ::lstat(name.constData(), &at) == 0;
    const bool targetThere = ::lstat(target.constData(), &behind) == 0;
    const bool isLink = there && S_ISLNK(at.st_mode);
    char linked[4096] = {};
    const bool sameLink = isLink && ::readlink(name.constData(), linked, sizeof linked - 1) > 0 && target == linked;
    switch (file.Made) {
    case OwnFile::NamedPipe:
        return there && S_ISFIFO(at.st_mode) ? QString() : QStringLiteral("the named pipe was replaced");
    case OwnFile::DeviceNode:
        return there && S_ISCHR(at.st_mode) && at.st_rdev == kNullDevice ? QString()
                                                                           : QStringLiteral("the device node was replaced");
    case OwnFile::LinkToDeviceNode:
        if (!sameLink)
            return QStringLiteral("the link was replaced");
        return targetThere && S_ISCHR(behind.st_mode) && behind.st_rdev == kNullDevice
                   ? QString()
                   : QStringLiteral("the device node behind the link was replaced");
    case OwnFile::LinkToNamedPipe:
        if (!sameLink)
            return QStringLiteral("the link was replaced");
        return targetThere && S_ISFIFO(behind.st_mode) ? QString()
                                                       : QStringLiteral("the named pipe behind the link was replaced");
    case OwnFile::DanglingLink:
        if (!sameLink)
            return QStringLiteral("the link was replaced");
        return targetThere ? QStringLiteral("a file was made behind the link") : QString();
    case OwnFile::TooLarge:
        return there && S_ISREG(at.st_mode) && at.st_size == maxSize + 1 ? QString()
                                                                          : QStringLiteral("the large file was changed");
    case OwnFile::LinkToRegularFile:
        if (!sameLink)
            return QStringLiteral("the link was replaced");
        return targetThere && S_ISREG(behind.st_mode) ? QString()
                                                      : QStringLiteral("the file behind the link is gone");
    }
    return QStringLiteral("unknown form");
}

std::vector<UnwritableFile> UnwritableFileForms()
{
    return {{UnwritableFile::Folder, "folder"},
            {UnwritableFile::LockedFile, "file that takes no writes"},
            {UnwritableFile::LinkIntoLockedFolder, "link into a folder that takes no new files"}};
}

QString LockedFolderOf(const QString &path) { return path + QStringLiteral(".locked"); }

QString MakeUnwritableFile(const UnwritableFile &file, const QString &path)
{
    switch (file.Made) {
    case UnwritableFile::Folder:
        return QDir().mkpath(path) ? QStringLiteral("it is a directory") : QString();
    case UnwritableFile::LockedFile: {
        QFile regular(path);
        if (!regular.open(QIODevice::WriteOnly) || regular.write(HandWrittenSettings()) <= 0)
            return {};
        regular.close();
        return Lock(path, 0444);
    }
    case UnwritableFile::LinkIntoLockedFolder: {
        const QString folder = LockedFolderOf(path);
        QFile regular(folder + QStringLiteral("/settings.ini"));
        if (!QDir().mkpath(folder) || !regular.open(QIODevice::WriteOnly) || regular.write(HandWrittenSettings()) <= 0
            || !QFile::link(regular.fileName(), path))
            return {};
        regular.close();
        const QString reason = Lock(folder, 0555);
        return reason.isEmpty() ? QString() : QStringLiteral("its folder %1 takes no new file: %2").arg(folder, reason);
    }
    }
    return {};
}

void ReleaseUnwritableFile(const QString &path)
{
    for (const QString &locked : {path, LockedFolderOf(path)}) {
        if (!QFileInfo(locked).isSymLink() && QFileInfo::exists(locked)) {
            SetImmutable(locked, false);
            ::chmod(Name(locked).constData(), QFileInfo(locked).isDir() ? 0755 : 0644);
        }
    }
}

QByteArray HandWrittenSettings()
{
    return "; Kept by hand: nothing below may change\r\n"
           "# a comment of the other kind\n"
           "[Units]\r\n"
           "Depth=ft\r\n"
           "; the office's unit\r\n"
           "\r\n"
           "[Hand Made]\n"
           "Foo=bar;baz\n"
           "Path=C:\\data\\x\n"
           "Quoted=\"  two blanks  \"\n"
           "  Spaced Name  =  spaced value  \n"
           "Key With Space=1\n"
           "this line is no setting\n"
           "\n"
           "[Sub/Path]\n"
           "Deep=C:\\temp\\new\n"
           "[broken section\n"
           "After=2\n"
           "\t; an indented comment\n";
}

QString HandWrittenLinesKept(const QByteArray &original, const QByteArray &written)
{
    // Lines with their ends, so that a changed line end counts as a change.
    const auto lines = [](const QByteArray &text) {
        QList<QByteArray> result;
        for (qsizetype at = 0; at < text.size();) {
            const qsizetype feed = text.indexOf('\n', at);
            const qsizetype next = feed < 0 ? text.size() : feed + 1;
            result.append(text.sliced(at, next - at));
            at = next;
        }
        return result;
    };
    const QList<QByteArray> kept = lines(original);
    qsizetype at = 0;
    for (const QByteArray &line : lines(written)) {
        if (at < kept.size() && line == kept[at])
            ++at;
        else if (const QByteArray added = line.trimmed();
                 !added.isEmpty() && !(added.startsWith('[') && added.endsWith(']')) && !added.contains('='))
            return QStringLiteral("a line that is no new setting or section: ") + QString::fromUtf8(line);
    }
    return at == kept.size() ? QString() : QStringLiteral("lost or changed: ") + QString::fromUtf8(kept[at]);
}

} // namespace testing_support
