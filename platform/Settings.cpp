#include "platform/Settings.h"

#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/Cp1252.h"
#include "platform/Folders.h"
#include "platform/IniCoding.h"
#include "platform/IniText.h"
#include "platform/InputFile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QSet>
#include <QStringDecoder>
#include <QStringList>
#include <QThread>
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

using Change = std::function<QByteArray(const QByteArray &)>;

// How long a write waits for the lock another program holds on the file.
constexpr int kLockWaitMs = 5000;

QByteArray Bytes(const QString &text) { return text.toUtf8(); }

// Text as the settings hold it: UTF-8, or the system's 8-bit code page where
// an older program wrote that.
QString TextOf(const QByteArray &bytes)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(bytes);
    return utf8.hasError() ? FromCp1252(bytes) : text;
}

// A value as text (a path by the bytes of its name), or nothing when the file holds none.
bool ValueText(const QByteArray &file, ini::Coding coding, const QString &section, const QString &name, QString *text,
               bool path = false)
{
    const std::optional<QByteArray> value = ini::Value(file, Bytes(section), Bytes(name));
    if (value) {
        const QByteArray bytes = ini::ValueBytes(*value, coding);
        *text = path ? FileNameFromBytes(bytes) : TextOf(bytes);
    }
    return value.has_value();
}

// Why the text of a settings file is no settings text ("" when it is): a
// NUL byte, which no settings writer puts there, says it was damaged.
QString DamageOf(const QByteArray &text)
{
    const qsizetype nul = text.indexOf('\0');
    if (nul < 0)
        return {};
    return QStringLiteral("it holds a NUL byte in line %1").arg(text.first(nul).count('\n') + 1);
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
    if (::stat(FileNameBytes(path).constData(), &status) != 0)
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

// Takes the lock of the open file `fd`, waiting up to `waitMs` while another
// holds it: 0, or the system's error (EWOULDBLOCK when it stayed held).
int Lock(int fd, int waitMs)
{
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return 0;
        if (errno != EWOULDBLOCK && errno != EINTR)
            return errno;
        if (deadline.hasExpired())
            return EWOULDBLOCK;
        QThread::msleep(20);
    }
}

// Opens the regular file `target` (made when missing) and takes its lock,
// waiting up to `waitMs` while another holds it: the descriptor, or -1 with
// `error` set (EWOULDBLOCK: still held). The lock is let go when the
// descriptor is closed.
int LockedFile(const QString &target, int waitMs, int *error)
{
    const QByteArray name = FileNameBytes(target);
    for (;;) {
        const int fd = ::open(name.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            *error = errno;
            return -1;
        }
        struct stat locked {};
        struct stat there {};
        *error = ::fstat(fd, &locked) != 0 ? errno : !S_ISREG(locked.st_mode) ? EINVAL : Lock(fd, waitMs);
        if (*error != 0) {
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

// Changes of settings files not yet in their files (the lock stayed held, or
// the write failed), kept for the run by file, whichever object made them:
// applied to what is read, written with the next write to the file, and
// tried once more (waiting for the lock) when the program ends.
class HeldWrites {
public:
    struct File {
        std::vector<Change> changes;
        bool lockHeld = false; // the last write found the lock held
    };

    static HeldWrites &Instance()
    {
        static HeldWrites held;
        return held;
    }

    ~HeldWrites();

    QMutex mutex;
    QHash<QString, File> files;
    std::function<void(const QString &)> report;
    QSet<QString> reported;

    // Says `text` through the program, once per file and kind of problem.
    void Report(const QString &path, const char *kind, const QString &text)
    {
        if (!report || reported.contains(path + QLatin1Char('\n') + QLatin1String(kind)))
            return;
        reported.insert(path + QLatin1Char('\n') + QLatin1String(kind));
        report(text);
    }
};

// Whether changes of `path` are held: a text read before may lack some.
bool IsHeld(const QString &path)
{
    HeldWrites &held = HeldWrites::Instance();
    const QMutexLocker lock(&held.mutex);
    return held.files.contains(path);
}

QByteArray Applied(QByteArray text, const std::vector<Change> &changes)
{
    for (const Change &change : changes)
        text = change(text);
    return text;
}

// Writes the held changes of `path` into the file, under its lock, waiting
// `waitMs` at most for it, and says why when it cannot; true when nothing is
// held any more. The caller holds the mutex. Once the file was read under the
// lock, `text` is what it holds with the changes applied, `coding` how the
// file holds it and `stamp` its stamp. With `makeFolder` the file's folder is
// made when it is not there, as the ini wrapper makes it with the file.
bool WriteHeld(HeldWrites &held, const QString &path, int waitMs, bool makeFolder, QByteArray *text,
               ini::Coding *coding, QByteArray *stamp)
{
    HeldWrites::File &file = held.files[path];
    QString reason;
    const QString target = ReplaceTarget(path, &reason);
    int error = 0;
    const int fd = target.isEmpty() || (makeFolder && !EnsureFolder(QFileInfo(target).absolutePath()))
                       ? -1
                       : LockedFile(target, waitMs, &error);
    bool written = false;
    if (fd >= 0) {
        QByteArray bytes;
        if (ReadWhole(fd, &bytes)) {
            *coding = ini::CodingOf(bytes);
            const QByteArray current = ini::Decoded(bytes, *coding);
            reason = DamageOf(current);
            *text = Applied(current, file.changes);
            written = reason.isEmpty()
                      && (*text == current
                          || ReplaceFile(target, ini::Encoded(*text, *coding) + ini::StrayEnd(bytes, *coding),
                                         &reason));
            *stamp = FileStamp(path);
        } else {
            reason = QStringLiteral("it is too large to be a settings file");
        }
        ::close(fd);
    } else if (error != 0) {
        reason = SystemText(error);
    } else if (reason.isEmpty()) {
        reason = QStringLiteral("its folder cannot be made");
    }
    file.lockHeld = fd < 0 && error == EWOULDBLOCK;
    if (written) {
        held.files.remove(path);
        return true;
    }
    if (file.lockHeld)
        held.Report(path, "held",
                    QStringLiteral("The settings file %1 is locked by another program. The program keeps this run's "
                                   "settings until it ends and writes them at its next change of the settings after "
                                   "the lock is let go.")
                        .arg(path));
    else
        held.Report(path, "failed",
                    QStringLiteral("The settings file %1 could not be written (%2). The program keeps this run's "
                                   "settings until it ends and tries again at its next change of the settings.")
                        .arg(path, reason));
    return false;
}

HeldWrites::~HeldWrites()
{
    // A folder removed meanwhile is not made again.
    const QMutexLocker lock(&mutex);
    QByteArray text, stamp;
    ini::Coding coding = ini::Coding::Bytes;
    for (const QString &path : files.keys()) {
        if (WriteHeld(*this, path, kLockWaitMs, false, &text, &coding, &stamp))
            continue;
        Report(path, "lost",
               QStringLiteral("The settings file %1 %2 when the program ended: the settings this run changed are "
                              "not in it.")
                   .arg(path, files[path].lockHeld ? QStringLiteral("was still locked by another program")
                                                   : QStringLiteral("could still not be written")));
    }
}

} // namespace

Settings::Settings(const QString &iniFilePath) : path_(iniFilePath)
{
    Load();
    QString reason;
    const QString target = ReplaceTarget(path_, &reason);
    if (refusal_.isEmpty() && !target.isEmpty())
        writeRefusal_ = WriteCheck(target);
    // Said once, as a write that fails would say it: every write tries the
    // file again, and a file that takes writes later gets what was held.
    if (!writeRefusal_.isEmpty()) {
        HeldWrites &held = HeldWrites::Instance();
        const QMutexLocker lock(&held.mutex);
        held.Report(path_, "failed",
                    QStringLiteral("The settings file %1 cannot be written: %2. The program reads it, keeps this "
                                   "run's settings until it ends and tries again at its next change of the settings.")
                        .arg(path_, writeRefusal_));
    }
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
    coding_ = ini::Coding::Bytes;
    if (OpenInputFile(file, SETTINGS_FILE, &reason, &error)) {
        const QByteArray bytes = file.readAll();
        coding_ = ini::CodingOf(bytes);
        text_ = ini::Decoded(bytes, coding_);
        refusal_ = DamageOf(text_);
        if (!refusal_.isEmpty())
            text_.clear();
    } else if (error != ENOENT) {
        refusal_ = reason;
    }
    HeldWrites &held = HeldWrites::Instance();
    const QMutexLocker lock(&held.mutex);
    if (refusal_.isEmpty() && held.files.contains(path_))
        text_ = Applied(text_, held.files[path_].changes);
}

void Settings::Fresh() const
{
    if (refusal_.isEmpty() && (FileStamp(path_) != stamp_ || IsHeld(path_)))
        Load();
}

bool Settings::Change(const std::function<QByteArray(const QByteArray &)> &change)
{
    if (refusal_.isEmpty())
        return ChangeFile(change);
    text_ = change(text_);
    return true;
}

bool Settings::ChangeFile(const std::function<QByteArray(const QByteArray &)> &change)
{
    HeldWrites &held = HeldWrites::Instance();
    bool written = false;
    {
        const QMutexLocker lock(&held.mutex);
        HeldWrites::File &file = held.files[path_];
        if (change)
            file.changes.push_back(change);
        if (file.changes.empty()) {
            held.files.remove(path_);
            return true;
        }
        // After the lock was found held, a write tries once without waiting.
        written = WriteHeld(held, path_, file.lockHeld ? 0 : kLockWaitMs, true, &text_, &coding_, &stamp_);
    }
    if (!written)
        Load(); // the file with what is held applied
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

QString Settings::FilePath() const { return path_; }

QString Settings::Refusal() const { return refusal_; }

QString Settings::WriteRefusal() const { return writeRefusal_; }

bool Settings::ReadBool(const QString &section, const QString &name, bool defaultValue) const
{
    Fresh();
    QString text;
    if (!ValueText(text_, coding_, section, name, &text))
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
    return ValueText(text_, coding_, section, name, &text) && ParseInteger(text, &v) ? v : defaultValue;
}

double Settings::ReadFloat(const QString &section, const QString &name, double defaultValue) const
{
    Fresh();
    QString text;
    double v = 0;
    return ValueText(text_, coding_, section, name, &text) && ParseReal(text, &v) ? v : defaultValue;
}

QString Settings::ReadString(const QString &section, const QString &name, const QString &defaultValue) const
{
    Fresh();
    QString text;
    return ValueText(text_, coding_, section, name, &text) ? text : defaultValue;
}

QString Settings::ReadPath(const QString &section, const QString &name, const QString &defaultPath) const
{
    Fresh();
    QString path;
    return ValueText(text_, coding_, section, name, &path, true) ? path : defaultPath;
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
    return WriteBytes(section, name, Bytes(value));
}

bool Settings::WritePath(const QString &section, const QString &name, const QString &path)
{
    return WriteBytes(section, name, FileNameBytes(path));
}

bool Settings::WriteBytes(const QString &section, const QString &name, const QByteArray &valueBytes)
{
    const QByteArray sectionBytes = Bytes(section);
    const QByteArray nameBytes = Bytes(name);
    if (!ini::IsSectionName(sectionBytes) || !ini::IsValueName(nameBytes) || !ini::IsValue(valueBytes))
        return false;
    return Change([=](const QByteArray &text) { return ini::WithValue(text, sectionBytes, nameBytes, valueBytes); });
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
    return Change([=](const QByteArray &text) { return ini::WithoutSection(text, sectionBytes); });
}

bool Settings::DeleteKey(const QString &section, const QString &name)
{
    if (name.isEmpty())
        return false;
    const QByteArray sectionBytes = Bytes(section);
    const QByteArray nameBytes = Bytes(name);
    return Change([=](const QByteArray &text) { return ini::WithoutValue(text, sectionBytes, nameBytes); });
}

QByteArray Settings::Text() const
{
    Fresh();
    return text_;
}

bool Settings::WriteChanges(const QByteArray &before, const QByteArray &after)
{
    return Change([=](const QByteArray &text) { return ini::WithChanges(text, before, after); });
}

bool Settings::UpdateFile()
{
    // Every change is written at once; what another program's lock or a
    // failed write held back is tried again.
    if (refusal_.isEmpty() && !ChangeFile({}))
        return false;
    Fresh();
    return true;
}

void Settings::SetProblemReport(std::function<void(const QString &)> report)
{
    HeldWrites &held = HeldWrites::Instance();
    const QMutexLocker lock(&held.mutex);
    held.report = std::move(report);
}

} // namespace platform
