/*
 * Converts file names between the system's bytes and QString without losing a byte, and runs the
 * usual file queries on those bytes. FileNameFromBytes passes valid UTF-8 through in runs and
 * turns each byte that begins no sequence into the code unit kKeptByte plus that byte.
 * FileNameBytes reverses this, and every system call here (stat, lstat, unlink, opendir) takes the
 * name through it. The name-part helpers work on the text alone.
 */
#include "platform/FileNames.h"


#include <QDir>
#include <QFile>
#include <cstdlib>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// Only bytes 0x80 to 0xFF ever land here, because any byte below 0x80 is a one-byte sequence, so
// kept bytes span U+DC80 to U+DCFF.
constexpr char16_t kKeptByte = 0xDC00; // + the byte (0x80 to 0xFF)

// The length of the valid UTF-8 sequence at `at`, or 0 when the byte there
// does not begin one (a stray continuation byte, an overlong form, a
// surrogate, a code point past U+10FFFF, a sequence cut short).
qsizetype SequenceLength(const QByteArray &bytes, qsizetype at)
{
    const auto byte = [&](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    qsizetype length = 0;
    char32_t least = 0;
    char32_t code = 0;
    if (lead < 0x80)
        return 1;
    // Leads 0xC0 and 0xC1 could only start overlong two-byte forms, and leads above 0xF4 only code
    // points past U+10FFFF, so all of them fall to the final branch.
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        least = 0x80;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        least = 0x800;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        least = 0x10000;
        code = lead & 0x07;
    } else {
        return 0;
    }
    // Checking the length before reading the continuation bytes keeps byte() inside the array.
    if (at + length > bytes.size())
        return 0;
    for (qsizetype i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    // E0 80 80 decodes to 0, below least 0x800, so it is rejected as overlong; ED A0 80 decodes to
    // 0xD800, a surrogate, and is rejected too.
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        return 0;
    return length;
}

bool IsKeptByte(char16_t unit)
{
    return unit >= kKeptByte + 0x80 && unit <= kKeptByte + 0xFF;
}

} // namespace

QString FileNameFromBytes(const QByteArray &bytes)
{
    QString name;
    name.reserve(bytes.size());
    qsizetype run = 0; // start of the valid bytes not yet converted
    qsizetype at = 0;
    while (at < bytes.size()) {
        // Valid bytes are only counted here and decoded later in one fromUtf8 call. For "lat\xE9",
        // the lead 0xE9 needs three bytes but only one remains, so "lat" is flushed, U+DCE9 is
        // appended, and run moves to 4.
        const qsizetype length = SequenceLength(bytes, at);
        if (length > 0) {
            at += length;
            continue;
        }
        name += QString::fromUtf8(bytes.constData() + run, at - run);
        name += QChar(char16_t(kKeptByte + static_cast<unsigned char>(bytes[at])));
        run = ++at;
    }
    name += QString::fromUtf8(bytes.constData() + run, bytes.size() - run);
    return name;
}

QByteArray FileNameBytes(const QString &name)
{
    QByteArray bytes;
    qsizetype run = 0; // start of the text not yet converted
    for (qsizetype at = 0; at < name.size(); ++at) {
        const char16_t unit = name[at].unicode();
        // A low surrogate after a high one is half of a pair, not a kept byte.
        if (!IsKeptByte(unit) || (at > 0 && name[at - 1].isHighSurrogate()))
            continue;
        bytes += QStringView(name).sliced(run, at - run).toUtf8();
        // Subtracting kKeptByte gives back the original byte, so U+DCE9 becomes 0xE9.
        bytes += char(unit - kKeptByte);
        run = at + 1;
    }
    // run stays 0 only when no kept byte was met, so the whole name goes to QFile::encodeName in
    // one piece.
    if (run == 0)
        return QFile::encodeName(name);
    return bytes + QStringView(name).sliced(run).toUtf8();
}

QString CurrentFolder()
{
    // A null buffer with size 0 makes getcwd allocate one of the needed size, which must be
    // released with std::free.
    char *folder = ::getcwd(nullptr, 0);
    if (!folder)
        return {};
    const QString name = FileNameFromBytes(folder);
    std::free(folder);
    return name;
}

QString AbsoluteFileName(const QString &name)
{
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')))
        return QDir::cleanPath(name);
    return QDir::cleanPath(CurrentFolder() + QLatin1Char('/') + name);
}

bool FileExists(const QString &name)
{
    struct stat status {};
    return !name.isEmpty() && ::stat(FileNameBytes(name).constData(), &status) == 0;
}

qint64 FileSize(const QString &name)
{
    struct stat status {};
    return !name.isEmpty() && ::stat(FileNameBytes(name).constData(), &status) == 0 ? qint64(status.st_size) : 0;
}

bool RemoveFile(const QString &name)
{
    return !name.isEmpty() && ::unlink(FileNameBytes(name).constData()) == 0;
}

bool NameTaken(const QString &name)
{
    struct stat status {};
    // lstat does not follow a final link, so a link to nothing counts as taken here, unlike in
    // FileExists.
    return !name.isEmpty() && ::lstat(FileNameBytes(name).constData(), &status) == 0;
}

bool FolderExists(const QString &name)
{
    struct stat status {};
    return !name.isEmpty() && ::stat(FileNameBytes(name).constData(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool RegularFileExists(const QString &name)
{
    struct stat status {};
    return !name.isEmpty() && ::stat(FileNameBytes(name).constData(), &status) == 0 && S_ISREG(status.st_mode);
}

QString FolderOf(const QString &name)
{
    // "a" gives ".", "/a" gives "/", and "/x/y" gives "/x".
    const qsizetype slash = name.lastIndexOf(QLatin1Char('/'));
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : name.left(slash);
}

// With no '/', lastIndexOf gives -1, so mid starts at 0 and returns the whole name.
QString LastPartOf(const QString &name) { return name.mid(name.lastIndexOf(QLatin1Char('/')) + 1); }

QString StemOf(const QString &name)
{
    const QString last = LastPartOf(name);
    // "archive.tar.gz" gives stem "archive.tar" and suffix "gz"; ".bashrc" gives stem "" and
    // suffix "bashrc".
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? last : last.left(dot);
}

QString SuffixOf(const QString &name)
{
    const QString last = LastPartOf(name);
    const qsizetype dot = last.lastIndexOf(QLatin1Char('.'));
    return dot < 0 ? QString() : last.mid(dot + 1);
}

QString FileNameFromUrl(const QUrl &url)
{
    // The fully encoded path is pure ASCII, so toLatin1 loses nothing, and percent-decoding then
    // yields the raw bytes rather than text.
    return FileNameFromBytes(QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1()));
}

QString HomeFolder()
{
    QByteArray home = qgetenv("HOME");
    if (home.isEmpty()) {
        const passwd *user = ::getpwuid(::getuid());
        home = user && user->pw_dir ? QByteArray(user->pw_dir) : QByteArray("/");
    }
    return QDir::cleanPath(FileNameFromBytes(home));
}

QString ProgramFile()
{
    QByteArray name(4096, '\0');
    // readlink writes no terminating zero. A length equal to the buffer size may mean the link was
    // cut short, so it gives "".
    const ssize_t length = ::readlink("/proc/self/exe", name.data(), size_t(name.size()));
    if (length <= 0 || length >= name.size())
        return {};
    name.truncate(length);
    // The program's file replaced while it runs (an update installed): the
    // name is the new file's.
    if (name.endsWith(" (deleted)"))
        name.chop(int(sizeof " (deleted)") - 1);
    return FileNameFromBytes(name);
}

namespace {

// The names in `folder` whose file (a link followed) is of the kind `mode`
// (S_IFREG, S_IFDIR), every byte kept.
QStringList NamesIn(const QString &folder, mode_t mode)
{
    QStringList names;
    // An empty folder stands for the current one.
    const QByteArray path = FileNameBytes(folder.isEmpty() ? QStringLiteral(".") : folder);
    DIR *dir = ::opendir(path.constData());
    if (!dir)
        return names;
    const int dirFd = ::dirfd(dir);
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray name(entry->d_name);
        struct stat status {};
        // fstatat with no flags follows links. A link to a file counts as a file, a link to
        // nothing fails and is skipped, and only the type bits are compared with `mode`.
        if (name == "." || name == ".." || ::fstatat(dirFd, entry->d_name, &status, 0) != 0 ||
            (status.st_mode & S_IFMT) != mode)
            continue;
        names << FileNameFromBytes(name);
    }
    ::closedir(dir);
    return names;
}

} // namespace

QStringList FileNamesIn(const QString &folder) { return NamesIn(folder, S_IFREG); }

QStringList FolderNamesIn(const QString &folder) { return NamesIn(folder, S_IFDIR); }

} // namespace platform
