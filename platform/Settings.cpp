#include "platform/Settings.h"

#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/InputFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <QTemporaryDir>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

QString KeyOf(const QString &section, const QString &name)
{
    return section.isEmpty() ? name : section + QLatin1Char('/') + name;
}

// A value as text; an unquoted value with commas (a real written with a
// decimal comma, for one) comes back from the ini parser as a list.
bool ValueText(const QSettings &s, const QString &key, QString *text)
{
    const QVariant v = s.value(key);
    if (!v.isValid())
        return false;
    *text = v.typeId() == QMetaType::QStringList ? v.toStringList().join(QLatin1Char(','))
                                                   : v.toString();
    return true;
}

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

} // namespace

Settings::Settings(const QString &iniFilePath)
    : path_(iniFilePath), folder_(std::make_unique<QTemporaryDir>())
{
    Load();
}

Settings::~Settings() = default;
Settings::Settings(Settings &&) noexcept = default;
Settings &Settings::operator=(Settings &&) noexcept = default;

void Settings::Load() const
{
    if (settings_ && !refusal_.isEmpty())
        return;
    stamp_ = FileStamp(path_);
    QByteArray bytes;
    QString reason;
    const QString target = ReplaceTarget(path_, &reason);
    if (!target.isEmpty()) {
        QFile file(target);
        int error = 0;
        if (OpenInputFile(file, SETTINGS_FILE, &reason, &error))
            bytes = file.readAll();
        else if (error != ENOENT)
            refusal_ = reason;
    } else {
        refusal_ = reason;
    }
    // A new name for every copy: the ini parser keeps what it read of a file
    // by name, size and time, which a copy made within the same moment could
    // all share with the one before.
    static std::atomic<int> copies{0};
    const QString copy = folder_->filePath(QStringLiteral("%1.ini").arg(++copies));
    QFile working(copy);
    if (working.open(QIODevice::WriteOnly))
        working.write(bytes);
    working.close();
    const QString previous = settings_ ? settings_->fileName() : QString();
    settings_ = std::make_unique<QSettings>(copy, QSettings::IniFormat);
    if (!previous.isEmpty())
        QFile::remove(previous);
}

void Settings::Fresh() const
{
    if (refusal_.isEmpty() && FileStamp(path_) != stamp_)
        Load();
}

bool Settings::Store()
{
    settings_->sync();
    // A format error is what the parser met reading lines that are no
    // settings: what it understood is written all the same.
    if (settings_->status() == QSettings::AccessError)
        return false;
    if (!refusal_.isEmpty())
        return settings_->status() == QSettings::NoError;
    // The ini wrapper makes the file's folder with the file.
    QDir().mkpath(QFileInfo(path_).absolutePath());
    QFile working(settings_->fileName());
    const bool written = working.open(QIODevice::ReadOnly) && ReplaceFile(path_, working.readAll());
    stamp_ = FileStamp(path_);
    return written && settings_->status() == QSettings::NoError;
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
    auto settings = std::make_unique<Settings>(file);
    QString reason;
    const QString target = ReplaceTarget(file, &reason);
    const bool writable = !settings->refusal_.isEmpty()
                          || ::access(QFile::encodeName(QFileInfo::exists(target) ? target : QFileInfo(file).absolutePath())
                                          .constData(),
                                      W_OK)
                                 == 0;
    if (QFileInfo(file).isDir() || !writable) {
        if (problem)
            *problem = file + QStringLiteral(": the settings file cannot be written");
        return nullptr;
    }
    return settings;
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

bool Settings::ReadBool(const QString &section, const QString &name, bool defaultValue) const
{
    Fresh();
    QString text;
    if (!ValueText(*settings_, KeyOf(section, name), &text))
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
    return ValueText(*settings_, KeyOf(section, name), &text) && ParseInteger(text, &v) ? v : defaultValue;
}

double Settings::ReadFloat(const QString &section, const QString &name, double defaultValue) const
{
    Fresh();
    QString text;
    double v = 0;
    return ValueText(*settings_, KeyOf(section, name), &text) && ParseReal(text, &v) ? v : defaultValue;
}

QString Settings::ReadString(const QString &section, const QString &name, const QString &defaultValue) const
{
    Fresh();
    QString text;
    return ValueText(*settings_, KeyOf(section, name), &text) ? text : defaultValue;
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
    if (name.isEmpty())
        return false;
    Load();
    settings_->setValue(KeyOf(section, name), value);
    return Store();
}

bool Settings::ValueExists(const QString &section, const QString &name) const
{
    Fresh();
    return !name.isEmpty() && settings_->contains(KeyOf(section, name));
}

bool Settings::SectionExists(const QString &section) const
{
    Fresh();
    return !section.isEmpty() && settings_->childGroups().contains(section);
}

bool Settings::EraseSection(const QString &section)
{
    if (section.isEmpty())
        return false;
    Load();
    settings_->remove(section);
    return Store();
}

bool Settings::DeleteKey(const QString &section, const QString &name)
{
    if (name.isEmpty())
        return false;
    Load();
    settings_->remove(KeyOf(section, name));
    return Store();
}

bool Settings::UpdateFile()
{
    // Every change is written at once: nothing is pending here.
    Load();
    return true;
}

} // namespace platform
