/*
 * Lists the non-file cases a reader must refuse, each with the refusal text expected, and builds
 * any one of them at a path. The too-large text is filled from the kind's name and MaxSize + 1.
 * MakeSpecialFile clears the path first and then makes only the form asked for.
 */
#include "tests/support/SpecialFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

std::vector<SpecialFile> SpecialFiles(const TInputFileKind &kind)
{
    return {
        {SpecialFile::Directory, "directory", QStringLiteral("it is a directory")},
        {SpecialFile::NamedPipe, "named pipe", QStringLiteral("it is a named pipe")},
        {SpecialFile::EndlessDevice, "link to /dev/zero", QStringLiteral("it is a device")},
        {SpecialFile::EmptyDevice, "link to /dev/null", QStringLiteral("it is a device")},
        {SpecialFile::TooLarge, "too large",
         QStringLiteral("it is too large to be a %1 (%2 bytes)").arg(QLatin1String(kind.Name)).arg(kind.MaxSize + 1)},
        {SpecialFile::DanglingLink, "link to nothing", QStringLiteral("it is a link to a file that is not there")},
    };
}

bool MakeSpecialFile(const SpecialFile &file, const TInputFileKind &kind, const QString &path)
{
    const QByteArray name = QFile::encodeName(path);
    // A real directory is removed with its contents, but a link to one is only unlinked, so
    // clearing never follows a link into another folder.
    if (QFileInfo(path).isDir() && !QFileInfo(path).isSymLink())
        QDir(path).removeRecursively();
    else
        ::unlink(name.constData());
    switch (file.Made) {
    case SpecialFile::Directory:
        return QDir().mkdir(path);
    case SpecialFile::NamedPipe:
        return ::mkfifo(name.constData(), 0600) == 0;
    case SpecialFile::EndlessDevice:
        return ::symlink("/dev/zero", name.constData()) == 0;
    case SpecialFile::EmptyDevice:
        return ::symlink("/dev/null", name.constData()) == 0;
    case SpecialFile::TooLarge: {
        QFile sparse(path);
        // resize extends the empty file without writing bytes, so it is sparse; with MaxSize 1000
        // it is 1001 bytes long.
        return sparse.open(QIODevice::WriteOnly) && sparse.resize(kind.MaxSize + 1);
    }
    case SpecialFile::DanglingLink:
        return ::symlink(QFile::encodeName(path + QStringLiteral(".gone")).constData(), name.constData()) == 0;
    }
    return false;
}

} // namespace testing_support
