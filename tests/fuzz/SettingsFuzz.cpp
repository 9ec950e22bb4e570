// Fuzzing the settings files: the input is a settings file, and the values
// the programs read at start (units, folders, display, printing, dialog
// flags) are read from it as each kind. Nothing may crash or hang. Then one
// value is written and one section erased: what was written reads back the
// same, and every other value reads as it did.
#include "FuzzFiles.h"
#include "platform/Settings.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = fuzz::WriteInput(QStringLiteral("Settings.ini"), data, size);
    platform::Settings settings(path);
    static const char *const kKeys[][2] = {
        {"Directories", "Data"},     {"Units", "DepthUnits"},       {"Units", "AngleUnits"},
        {"Display", "ColumnDisplay"}, {"Printing", "Orientation"},  {"ProcessParameters", "Dogleg"},
        {"DialogDisplay", "Warning"}, {"Version", "Brantholm"},     {"CurrentSurvey", "HoleName"},
        {"General", "Data"},
    };
    for (const auto &key : kKeys) {
        const QString section = QString::fromLatin1(key[0]);
        const QString name = QString::fromLatin1(key[1]);
        (void)settings.ReadBool(section, name, true);
        (void)settings.ReadInteger(section, name, 7);
        (void)settings.ReadFloat(section, name, 0.5);
        (void)settings.ReadString(section, name, QStringLiteral("x"));
        (void)settings.ValueExists(section, name);
        (void)settings.SectionExists(section);
    }

    const auto values = [&] {
        QStringList read;
        for (const auto &key : kKeys)
            read.append(settings.ReadString(QString::fromLatin1(key[0]), QString::fromLatin1(key[1]), QStringLiteral("-")));
        return read;
    };
    // kKeys[0] is written, the section of kKeys[1] and kKeys[2] erased.
    QStringList expected = values();
    expected[0] = QStringLiteral("C:\\data\\x;y");
    expected[1] = QStringLiteral("-");
    if (!settings.WriteString(QStringLiteral("Directories"), QStringLiteral("Data"), expected[0])
        || !settings.EraseSection(QStringLiteral("Units")))
        return 0;
    // Read again from the file, as another program would.
    if (platform::Settings(path).ReadString(QStringLiteral("Directories"), QStringLiteral("Data"), {}) != expected[0])
        __builtin_trap();
    // The erased section held kKeys[2] too.
    expected[2] = QStringLiteral("-");
    if (values() != expected)
        __builtin_trap();
    return 0;
}
