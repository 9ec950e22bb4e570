#include "platform/Settings.h"

#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/IniText.h"
#include "platform/InputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <QStringList>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QByteArray Bytes(const QString &text) { return text.toUtf8(); }

// A value as text, or nothing when the file holds none.
bool ValueText(const QByteArray &file, const QString &section, const QString &name, QString *text)
{
    const std::optional<QByteArray> value = ini::Value(file, Bytes(section), Bytes(name));
    if (value)
        *text = QString::fromUtf8(*value);
    return value.has_value();
}

QString SystemText(int error) { return QString::fromLocal8Bit(std::strerror(error)); }

bool ParseInteger(const QString &text, int32_t *value)
{
    const QString t = text.trimmed();
    bool ok = false;
    int v = t.toInt(&ok, 10);
    if (!ok && (t.startsWith(QLatin1String("0x")) || t.startsWith(QLatin1String("0X"))))
        v = t.mid(2).toInt(&ok, 16);
    if (ok)
        *value = v;
    return ok;
}

bool ParseReal(const QString &text, double *value)
{
    for (int pass = 0; pass < 2; ++pass) {
        QByteArray bytes = text.trimmed().toLatin1();
        if (pass == 1) {
            if (!bytes.contains(',') || bytes.contains('.'))
                break;
            bytes.replace(',', '.');
        }
        if (bytes.startsWith('+'))
            bytes.remove(0, 1);
        double v = 0;
        const char *end = bytes.constData() + bytes.size();
        const auto [ptr, ec] = std::from_chars(bytes.constData(), end, v);
        if (ec == std::errc() && ptr == end && !bytes.isEmpty() && std::isfinite(v)) {
            *value = v;
            return true;
        }
    }
    return false;
}

QString RealText(double value)
{
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, static_cast<int>(result.ptr - buffer));
}

// What tells one version of the file from another: every write renames a
// new file into place, so the file number changes with its content.
QByteArray FileStamp(const QString &path)
{
    struct stat status {};
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return {};
    const qint64 fields[] = {qint64(status.st_dev), qint64(status.st_ino), qint64(status.st_size),
                             qint64(status.st_mtim.tv_sec), qint64(status.st_mtim.tv_nsec)};
    return QByteArray(reinterpret_cast<const char *>(fields), sizeof fields);
}

// Why nothing can be written at `target` (a regular file, or nothing yet):
// the file or the nearest folder that is there refuses to be written.
QString WriteCheck(const QString &target)
{
    // A write renames a new file into the folder, over the file.
    const QByteArray file = FileNameBytes(target);
    if (::access(file.constData(), F_OK) == 0 && ::access(file.constData(), W_OK) != 0)
        return SystemText(errno);
    QString folder = QFileInfo(target).absolutePath();
    while (::access(FileNameBytes(folder).constData(), F_OK) != 0 && QFileInfo(folder).absolutePath() != folder)
        folder = QFileInfo(folder).absolutePath();
    struct stat status {};
    if (::stat(FileNameBytes(folder).constData(), &status) == 0 && !S_ISDIR(status.st_mode))
        return QStringLiteral("%1 is no folder").arg(folder);
    if (::access(FileNameBytes(folder).constData(), W_OK | X_OK) != 0)
        return QStringLiteral("its folder %1 takes no new file: %2").arg(folder, SystemText(errno));
    return {};
}

// Opens the regular file `target` (made when missing) and takes its lock:
// the descriptor, or -1. The lock is let go when the descriptor is closed.
int LockedFile(const QString &target)
{
    const QByteArray name = FileNameBytes(target);
    for (;;) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0)
            return -1;
        struct stat locked {};
        struct stat there {};
        if (::fstat(fd, &locked) != 0 || !S_ISREG(locked.st_mode) || ::flock(fd, LOCK_EX) != 0) {
            ::close(fd);
            return -1;
        }
        // Another writer may have renamed a new file over it while we waited.
        if (::stat(name.constData(), &there) == 0 && there.st_dev == locked.st_dev && there.st_ino == locked.st_ino)
            return fd;
        ::close(fd);
    }
}

// The whole of the open file `fd`; false when it is too large to be settings.
bool ReadWhole(int fd, QByteArray *text)
{
    struct stat status {};
    if (::fstat(fd, &status) != 0 || status.st_size > SETTINGS_FILE.MaxSize)
        return false;
    text->resize(qsizetype(status.st_size));
    qsizetype done = 0;
    while (done < text->size()) {
        const ssize_t got = ::pread(fd, text->data() + done, size_t(text->size() - done), off_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            break;
        done += got;
    }
    text->truncate(done);
    return true;
}

} // namespace

Settings::Settings(const QString &iniFilePath) : path_(iniFilePath)
{
    Load();
    QString reason;
    const QString target = ReplaceTarget(path_, &reason);
    if (refusal_.isEmpty() && !target.isEmpty())
        writeRefusal_ = WriteCheck(target);
}

Settings::~Settings() = default;
Settings::Settings(Settings &&) noexcept = default;
Settings &Settings::operator=(Settings &&) noexcept = default;

void Settings::Load() const
{
    stamp_ = FileStamp(path_);
    text_.clear();
    if (path_.isEmpty()) {
        refusal_ = QStringLiteral("there is no settings file");
        return;
    }
    QString reason;
    const QString target = ReplaceTarget(path_, &reason);
    if (target.isEmpty()) {
        refusal_ = reason;
        return;
    }
    QFile file(target);
    int error = 0;
    if (OpenInputFile(file, SETTINGS_FILE, &reason, &error))
        text_ = file.readAll();
    else if (error != ENOENT)
        refusal_ = reason;
}

void Settings::Fresh() const
{
    if (refusal_.isEmpty() && !heldOnly_ && FileStamp(path_) != stamp_)
        Load();
}

bool Settings::Change(const std::function<QByteArray(const QByteArray &)> &change)
{
    if (refusal_.isEmpty() && writeRefusal_.isEmpty())
        return ChangeFile(change);
    Fresh();
    text_ = change(text_);
    heldOnly_ = true;
    return true;
}

bool Settings::ChangeFile(const std::function<QByteArray(const QByteArray &)> &change)
{
    QString reason;
    const QString target = ReplaceTarget(path_, &reason);
    // The ini wrapper makes the file's folder with the file.
    if (target.isEmpty() || !EnsureFolder(QFileInfo(target).absolutePath()))
        return false;
    const int fd = LockedFile(target);
    if (fd < 0)
        return false;
    QByteArray current;
    bool written = ReadWhole(fd, &current);
    if (written) {
        const QByteArray changed = change(current);
        written = changed == current || ReplaceFile(target, changed);
        text_ = written ? changed : current;
        stamp_ = FileStamp(path_);
    }
    ::close(fd);
    return written;
}

QString Settings::RegistryKeyFile(const QString &keyPath)
{
    QStringList parts;
    for (const QString &part : QString(keyPath).replace(QLatin1Char('\\'), QLatin1Char('/'))
                                   .split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        const QString p = part.trimmed();
        if (p.isEmpty() || p == QLatin1String(".") || p == QLatin1String(".."))
            continue;
        parts.append(p);
    }
    if (!parts.isEmpty() && parts.first().compare(QLatin1String("Software"), Qt::CaseInsensitive) == 0)
        parts.removeFirst();
    const QString root = ConfigFolder();
    if (parts.isEmpty() || root.isEmpty())
        return {};
    return root + parts.join(QLatin1Char('/')) + QLatin1String(".ini");
}

std::unique_ptr<Settings> Settings::OpenRegistryKey(const QString &keyPath, QString *problem)
{
    const QString file = RegistryKeyFile(keyPath);
    if (file.isEmpty() || !EnsureFolder(QFileInfo(file).absolutePath())) {
        if (problem)
            *problem = (file.isEmpty() ? ConfigFolderPath() : QFileInfo(file).absolutePath()) +
                       QStringLiteral(": the settings folder cannot be made");
        return nullptr;
    }
    return std::make_unique<Settings>(file);
}

bool Settings::FileIsDamaged(const QString &path)
{
    // What is no settings file at all is refused by the object itself.
    QFile file(path);
    QString reason;
    int error = 0;
    if (!OpenInputFile(file, SETTINGS_FILE, &reason, &error))
        return error != 0 && error != ENOENT;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    return utf8.hasError();
}

QString Settings::FilePath() const { return path_; }

QString Settings::Refusal() const { return refusal_; }

QString Settings::WriteRefusal() const { return writeRefusal_; }

bool Settings::ReadBool(const QString &section, const QString &name, bool defaultValue) const
{
    Fresh();
    QString text;
    if (!ValueText(text_, section, name, &text))
        return defaultValue;
    int32_t v = 0;
    if (ParseInteger(text, &v))
        return v != 0;
    const QString t = text.trimmed();
    if (t.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0)
        return true;
    if (t.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0)
        return false;
    return defaultValue;
}

int32_t Settings::ReadInteger(const QString &section, const QString &name, int32_t defaultValue) const
{
    Fresh();
    QString text;
    int32_t v = 0;
    return ValueText(text_, section, name, &text) && ParseInteger(text, &v) ? v : defaultValue;
}

double Settings::ReadFloat(const QString &section, const QString &name, double defaultValue) const
{
    Fresh();
    QString text;
    double v = 0;
    return ValueText(text_, section, name, &text) && ParseReal(text, &v) ? v : defaultValue;
}

QString Settings::ReadString(const QString &section, const QString &name, const QString &defaultValue) const
{
    Fresh();
    QString text;
    return ValueText(text_, section, name, &text) ? text : defaultValue;
}

bool Settings::WriteBool(const QString &section, const QString &name, bool value)
{
    return WriteString(section, name, value ? QStringLiteral("1") : QStringLiteral("0"));
}

bool Settings::WriteInteger(const QString &section, const QString &name, int32_t value)
{
    return WriteString(section, name, QString::number(value));
}

bool Settings::WriteFloat(const QString &section, const QString &name, double value)
{
    return WriteString(section, name, RealText(value));
}

bool Settings::WriteString(const QString &section, const QString &name, const QString &value)
{
    const QByteArray sectionBytes = Bytes(section);
    const QByteArray nameBytes = Bytes(name);
    const QByteArray valueBytes = Bytes(value);
    if (!ini::IsSectionName(sectionBytes) || !ini::IsValueName(nameBytes) || !ini::IsValue(valueBytes))
        return false;
    return Change([&](const QByteArray &text) { return ini::WithValue(text, sectionBytes, nameBytes, valueBytes); });
}

bool Settings::ValueExists(const QString &section, const QString &name) const
{
    Fresh();
    return !name.isEmpty() && ini::Value(text_, Bytes(section), Bytes(name)).has_value();
}

bool Settings::SectionExists(const QString &section) const
{
    Fresh();
    return ini::HasSection(text_, Bytes(section));
}

bool Settings::EraseSection(const QString &section)
{
    if (section.isEmpty())
        return false;
    const QByteArray sectionBytes = Bytes(section);
    return Change([&](const QByteArray &text) { return ini::WithoutSection(text, sectionBytes); });
}

bool Settings::DeleteKey(const QString &section, const QString &name)
{
    if (name.isEmpty())
        return false;
    const QByteArray sectionBytes = Bytes(section);
    const QByteArray nameBytes = Bytes(name);
    return Change([&](const QByteArray &text) { return ini::WithoutValue(text, sectionBytes, nameBytes); });
}

bool Settings::UpdateFile()
{
    // Every change is written at once: nothing is pending here.
    Fresh();
    return true;
}

} // namespace platform
