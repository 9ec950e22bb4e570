#include "tests/support/OwnFiles.h"

#include <QFile>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace testing_support {
namespace {

// The numbers of the null device: a node of the test's own with them reads
// and writes like /dev/null, so nothing is lost when a program opens it.
const dev_t kNullDevice = makedev(1, 3);

QByteArray Name(const QString &path) { return QFile::encodeName(path); }

} // namespace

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

} // namespace testing_support
