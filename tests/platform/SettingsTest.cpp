#include "platform/Folders.h"
#include "platform/InputFile.h"
#include "platform/Settings.h"
#include "support/OwnFiles.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLocale>
#include <clocale>
#include <gtest/gtest.h>

using platform::Settings;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

const QString kCommonKey = QStringLiteral("Software\\Tarnwick\\Vortrel\\CommonGyroProgram\\");

// Opens a fresh key per test so that tests do not see each other's values.
std::unique_ptr<Settings> FreshKey(const char *name)
{
    const QString key = QStringLiteral("Software\\Tarnwick\\VortrelTest\\") + QLatin1String(name) + QLatin1Char('\\');
    QFile::remove(Settings::RegistryKeyFile(key));
    return Settings::OpenRegistryKey(key);
}

} // namespace

TEST(Settings, RegistryKeysMapToIniFilesUnderTheConfigFolder)
{
    const QString config = platform::ConfigFolder();
    ASSERT_TRUE(config.startsWith(qEnvironmentVariable("VORTREL_ROOT")));
    EXPECT_EQ(Settings::RegistryKeyFile(kCommonKey), config + "Tarnwick/Vortrel/CommonGyroProgram.ini");
    EXPECT_EQ(Settings::RegistryKeyFile("Software\\Tarnwick\\Vortrel\\"), config + "Tarnwick/Vortrel.ini");
    EXPECT_EQ(Settings::RegistryKeyFile("Software/Tarnwick/Vortrel/SurveyGyroProgram"),
              config + "Tarnwick/Vortrel/SurveyGyroProgram.ini");
    // No way out of the config folder.
    EXPECT_EQ(Settings::RegistryKeyFile("Software\\..\\..\\etc\\x"), config + "etc/x.ini");
}

TEST(Settings, EveryKindOfValueIsWrittenAtOnceAndReadBack)
{
    auto key = FreshKey("RoundTrip");
    ASSERT_TRUE(key);
    ASSERT_TRUE(key->WriteBool("Display", "Expert", true));
    ASSERT_TRUE(key->WriteBool("Display", "Debug", false));
    ASSERT_TRUE(key->WriteInteger("Display", "ColumnDisplay", -767));
    ASSERT_TRUE(key->WriteInteger("Big", "Max", INT32_MAX));
    ASSERT_TRUE(key->WriteFloat("ProcessParameters", "Dogleg", 0.26));
    ASSERT_TRUE(key->WriteFloat("ProcessParameters", "Tiny", 1e-300));
    ASSERT_TRUE(key->WriteString("Units", "Temperature", QString::fromUtf8("°C")));
    ASSERT_TRUE(key->WriteString("Directories", "Data", "/data/Gyro Data/a,b; c=d/"));
    ASSERT_TRUE(key->WriteString("Strings", "Padded", "  x  "));
    ASSERT_TRUE(key->WriteInteger("", "CompatibilityFileCopyDone", 1));

    // On disk already, as plain text: truth values "0"/"1", reals in the C locale.
    const QByteArray file = ReadAll(key->FilePath());
    EXPECT_TRUE(file.contains("Expert=1")) << file.constData();
    EXPECT_TRUE(file.contains("Debug=0"));
    EXPECT_TRUE(file.contains("Dogleg=0.26"));
    EXPECT_TRUE(file.contains("CompatibilityFileCopyDone=1"));

    // A second object on the same file (as another program would open it).
    Settings other(key->FilePath());
    EXPECT_TRUE(other.ReadBool("Display", "Expert", false));
    EXPECT_FALSE(other.ReadBool("Display", "Debug", true));
    EXPECT_EQ(other.ReadInteger("Display", "ColumnDisplay", 0), -767);
    EXPECT_EQ(other.ReadInteger("Big", "Max", 0), INT32_MAX);
    EXPECT_EQ(other.ReadFloat("ProcessParameters", "Dogleg", 0), 0.26);
    EXPECT_EQ(other.ReadFloat("ProcessParameters", "Tiny", 0), 1e-300);
    EXPECT_EQ(other.ReadString("Units", "Temperature", ""), QString::fromUtf8("°C"));
    EXPECT_EQ(other.ReadString("Directories", "Data", ""), "/data/Gyro Data/a,b; c=d/");
    EXPECT_EQ(other.ReadString("Strings", "Padded", ""), "  x  ");
    EXPECT_EQ(other.ReadInteger("", "CompatibilityFileCopyDone", 0), 1);
}

TEST(Settings, RealsAreWrittenInTheCLocaleWhateverTheUserLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const bool haveGerman = std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr;
    auto key = FreshKey("Locale");
    ASSERT_TRUE(key);
    key->WriteFloat("S", "Value", 1234.5);
    key->WriteInteger("S", "Count", 1234567);
    QLocale::setDefault(saved);
    std::setlocale(LC_NUMERIC, "C");
    const QByteArray file = ReadAll(key->FilePath());
    EXPECT_TRUE(file.contains("Value=1234.5")) << file.constData() << (haveGerman ? "" : " (no German C locale)");
    EXPECT_TRUE(file.contains("Count=1234567"));
}

TEST(Settings, MissingOrUnreadableValuesReadAsTheDefault)
{
    auto key = FreshKey("Defaults");
    ASSERT_TRUE(key);
    EXPECT_EQ(key->ReadInteger("Display", "ColumnDisplay", 767), 767);
    EXPECT_TRUE(key->ReadBool("DialogDisplay", "ConfirmToolfaceAndMag", true));
    EXPECT_EQ(key->ReadFloat("DXF", "TextSize", 10.0), 10.0);
    EXPECT_EQ(key->ReadString("Units", "Depth", "m"), "m");

    key->WriteString("Bad", "Int", "12abc");
    key->WriteString("Bad", "Huge", "99999999999");
    key->WriteString("Bad", "Real", "nan");
    key->WriteString("Bad", "Truth", "maybe");
    EXPECT_EQ(key->ReadInteger("Bad", "Int", -5), -5);
    EXPECT_EQ(key->ReadInteger("Bad", "Huge", -5), -5);
    EXPECT_EQ(key->ReadFloat("Bad", "Real", 2.5), 2.5);
    EXPECT_TRUE(key->ReadBool("Bad", "Truth", true));
    EXPECT_FALSE(key->ReadBool("Bad", "Truth", false));
    // Truth values read back as integers: any non-zero number is true.
    key->WriteString("Truth", "Seven", "7");
    key->WriteString("Truth", "Word", "false");
    EXPECT_TRUE(key->ReadBool("Truth", "Seven", false));
    EXPECT_FALSE(key->ReadBool("Truth", "Word", true));
}

TEST(Settings, SectionsCanBeTestedErasedAndValuesDeleted)
{
    auto key = FreshKey("Sections");
    ASSERT_TRUE(key);
    EXPECT_FALSE(key->SectionExists("ProcessPosition"));
    key->WriteInteger("ProcessPosition", "Top", 10);
    key->WriteInteger("ProcessPosition", "Left", 12);
    key->WriteBool("DialogDisplay", "CollarZeroed", false);
    EXPECT_TRUE(key->SectionExists("ProcessPosition"));
    EXPECT_TRUE(key->ValueExists("ProcessPosition", "Top"));
    EXPECT_FALSE(key->ValueExists("ProcessPosition", "Height"));

    ASSERT_TRUE(key->DeleteKey("ProcessPosition", "Top"));
    EXPECT_FALSE(key->ValueExists("ProcessPosition", "Top"));
    EXPECT_TRUE(key->ValueExists("ProcessPosition", "Left"));

    ASSERT_TRUE(key->EraseSection("DialogDisplay"));
    EXPECT_FALSE(key->SectionExists("DialogDisplay"));
    EXPECT_TRUE(key->ReadBool("DialogDisplay", "CollarZeroed", true));
    EXPECT_TRUE(Settings(key->FilePath()).SectionExists("ProcessPosition"));
    EXPECT_FALSE(Settings(key->FilePath()).SectionExists("DialogDisplay"));
}

TEST(Settings, PlainIniFileWithEitherDecimalSeparatorIsRead)
{
    TempDir dir;
    dir.write("ProcessParam.ini", "[InitialEstimator]\r\n"
                                  "InitialEstimatorStep=0,025\r\n"
                                  "; a comment\r\n"
                                  "[ProcessParameters]\r\n"
                                  "MaxAmIterations=4000\r\n"
                                  "AmTolerance=1e-10\r\n"
                                  "[Dogleg]\r\n"
                                  "Default=0.08727\r\n");
    Settings ini(dir.file("ProcessParam.ini"));
    EXPECT_DOUBLE_EQ(ini.ReadFloat("InitialEstimator", "InitialEstimatorStep", 0), 0.025);
    EXPECT_EQ(ini.ReadInteger("ProcessParameters", "MaxAmIterations", 0), 4000);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("ProcessParameters", "AmTolerance", 0), 1e-10);
    EXPECT_DOUBLE_EQ(ini.ReadFloat("Dogleg", "Default", 0), 0.08727);
    EXPECT_EQ(ini.ReadFloat("Dogleg", "Missing", 0.5), 0.5);
}

TEST(Settings, IniFileIsCreatedByTheFirstWrite)
{
    TempDir dir;
    const QString path = dir.file("DiraVivare.ini");
    Settings ini(path);
    EXPECT_FALSE(ini.ValueExists("Version", "ParameterVersion"));
    EXPECT_FALSE(QFile::exists(path));
    ASSERT_TRUE(ini.WriteInteger("Version", "ParameterVersion", 3));
    EXPECT_TRUE(ReadAll(path).contains("ParameterVersion=3"));
}

TEST(Settings, KeyThatCannotBeOpenedGivesNothing)
{
    TempDir root;
    root.write("config", "a file where the config folder should be");
    const QByteArray saved = qgetenv("VORTREL_ROOT");
    qputenv("VORTREL_ROOT", root.path().toUtf8());
    EXPECT_EQ(Settings::OpenRegistryKey(kCommonKey), nullptr);
    qputenv("VORTREL_ROOT", saved);
    EXPECT_NE(Settings::OpenRegistryKey(kCommonKey), nullptr);
}

TEST(Settings, AFileThatIsNoRegularFileIsLeftAsItIsAndTheDefaultsAreUsed)
{
    for (const testing_support::OwnFile &form : testing_support::OwnFileForms("settings file", SETTINGS_FILE.MaxSize)) {
        SCOPED_TRACE(form.What);
        TempDir dir;
        const QString path = dir.file("DiraVivare.ini");
        if (!testing_support::MakeOwnFile(form, path, SETTINGS_FILE.MaxSize)) {
            ADD_FAILURE() << "cannot make it (a device node needs the right to make one)";
            continue;
        }
        if (form.Made == testing_support::OwnFile::LinkToRegularFile) {
            QFile target(testing_support::OwnFileTarget(path));
            ASSERT_TRUE(target.open(QIODevice::WriteOnly));
            target.write("[Units]\nDepth=ft\n");
        }
        Settings ini(path);
        EXPECT_EQ(ini.Refusal(), form.Reason);
        EXPECT_EQ(ini.FilePath(), path);
        const bool used = form.Reason.isEmpty();
        EXPECT_EQ(ini.ReadString("Units", "Depth", "m"), used ? "ft" : "m");
        // What is written lives on for the run either way.
        EXPECT_TRUE(ini.WriteInteger("Version", "ParameterVersion", 3));
        EXPECT_TRUE(ini.EraseSection("Missing"));
        EXPECT_TRUE(ini.UpdateFile());
        EXPECT_EQ(ini.ReadInteger("Version", "ParameterVersion", 0), 3);
        EXPECT_EQ(testing_support::OwnFileChange(form, path, SETTINGS_FILE.MaxSize), QString());
        if (used) {
            const QByteArray written = ReadAll(testing_support::OwnFileTarget(path));
            EXPECT_TRUE(written.contains("ParameterVersion=3")) << written.constData();
            EXPECT_TRUE(written.contains("Depth=ft")) << written.constData();
        }
    }
}

TEST(Settings, AWriteTakesInWhatAnotherProgramWroteSince)
{
    TempDir dir;
    const QString path = dir.file("CommonGyroProgram.ini");
    Settings first(path);
    Settings second(path);
    ASSERT_TRUE(first.WriteString("Units", "Depth", "ft"));
    ASSERT_TRUE(second.WriteString("Units", "Angle", "gons"));
    const QByteArray written = ReadAll(path);
    EXPECT_TRUE(written.contains("Depth=ft")) << written.constData();
    EXPECT_TRUE(written.contains("Angle=gons")) << written.constData();
    EXPECT_TRUE(first.UpdateFile());
    EXPECT_EQ(first.ReadString("Units", "Angle", "deg"), "gons");
}
