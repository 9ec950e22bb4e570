#include "platform/Settings.h"

#include "platform/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStringDecoder>
#include <QStringList>
#include <charconv>
#include <cmath>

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

} // namespace

Settings::Settings(const QString &iniFilePath)
    : settings_(std::make_unique<QSettings>(iniFilePath, QSettings::IniFormat))
{
}

Settings::~Settings() = default;
Settings::Settings(Settings &&) noexcept = default;
Settings &Settings::operator=(Settings &&) noexcept = default;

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
    if (!settings->settings_->isWritable() || settings->settings_->status() != QSettings::NoError) {
        if (problem)
            *problem = file + QStringLiteral(": the settings file cannot be written");
        return nullptr;
    }
    return settings;
}

bool Settings::FileIsDamaged(const QString &path)
{
    QFile file(path);
    if (!file.exists())
        return false;
    if (!file.open(QIODevice::ReadOnly))
        return true;
    const QByteArray bytes = file.readAll();
    if (bytes.contains('\0'))
        return true;
    QStringDecoder utf8(QStringDecoder::Utf8);
    (void)QString(utf8(bytes));
    return utf8.hasError();
}

QString Settings::FilePath() const { return settings_->fileName(); }

bool Settings::ReadBool(const QString &section, const QString &name, bool defaultValue) const
{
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
    QString text;
    int32_t v = 0;
    return ValueText(*settings_, KeyOf(section, name), &text) && ParseInteger(text, &v) ? v : defaultValue;
}

double Settings::ReadFloat(const QString &section, const QString &name, double defaultValue) const
{
    QString text;
    double v = 0;
    return ValueText(*settings_, KeyOf(section, name), &text) && ParseReal(text, &v) ? v : defaultValue;
}

QString Settings::ReadString(const QString &section, const QString &name, const QString &defaultValue) const
{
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
    settings_->setValue(KeyOf(section, name), value);
    return UpdateFile();
}

bool Settings::ValueExists(const QString &section, const QString &name) const
{
    return !name.isEmpty() && settings_->contains(KeyOf(section, name));
}

bool Settings::SectionExists(const QString &section) const
{
    return !section.isEmpty() && settings_->childGroups().contains(section);
}

bool Settings::EraseSection(const QString &section)
{
    if (section.isEmpty())
        return false;
    settings_->remove(section);
    return UpdateFile();
}

bool Settings::DeleteKey(const QString &section, const QString &name)
{
    if (name.isEmpty())
        return false;
    settings_->remove(KeyOf(section, name));
    return UpdateFile();
}

bool Settings::UpdateFile()
{
    settings_->sync();
    return settings_->status() == QSettings::NoError;
}

} // namespace platform
