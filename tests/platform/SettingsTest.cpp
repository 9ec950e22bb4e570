#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/InputFile.h"
#include "platform/Settings.h"
#include "support/FileSizeLimit.h"
#include "support/OwnFiles.h"
#include "support/TempDir.h"

#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QScopeGuard>
#include <clocale>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using platform::Settings;
using testing_support::FileSizeLimit;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Keeps a broken test from hanging; no expected length of anything.
constexpr int kGuardMs = 60000;

const QString kCommonKey = QStringLiteral("Software\\Tarnwick\\Vortrel\\CommonGyroProgram\\");

// Opens a fresh key per test so that tests do not see each other's values.
std::unique_ptr<Settings> FreshKey(const char *name)
{
    const QString key = QStringLiteral("Software\\Tarnwick\\VortrelTest\\") + QLatin1String(name) + QLatin1Char('\\');
    QFile::remove(Settings::RegistryKeyFile(key));
    return Settings::OpenRegistryKey(key);
}

// What the settings say of their files' problems while it lives, in order.
class SaidProblems {
public:
    SaidProblems() { Settings::SetProblemReport([this](const QString &text) { texts_.append(text); }); }
    ~SaidProblems() { Settings::SetProblemReport({}); }
    SaidProblems(const SaidProblems &) = delete;
    SaidProblems &operator=(const SaidProblems &) = delete;
    qsizetype size() const { return texts_.size(); }
    const QString &operator[](qsizetype i) const { return texts_[i]; }

private:
    QStringList texts_;
};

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

// A hand-written file is read as Windows ini readers read it: names and
// values without the blanks around them, a value without one pair of quotes
// around it, no escapes; comments, lines that are no setting and a '['
// without its ']' hold nothing.
TEST(Settings, AHandWrittenFileIsReadAsItStands)
{
    TempDir dir;
    dir.write("Hand.ini", testing_support::HandWrittenSettings().constData());
    Settings ini(dir.file("Hand.ini"));
    const struct {
        const char *section;
        const char *name;
        const char *value; // nullptr: no such value
    } cases[] = {
        {"Units", "Depth", "ft"},
        {"Hand Made", "Foo", "bar;baz"},
        {"Hand Made", "Path", "C:\\data\\x"},
        {"Hand Made", "Quoted", "  two blanks  "},
        {"Hand Made", "Spaced Name", "spaced value"},
        {"Hand Made", "Key With Space", "1"},
        {"Hand Made", "this line is no setting", nullptr},
        {"Sub/Path", "Deep", "C:\\temp\\new"},
        {"Sub", "Path", nullptr},
        // No section starts at a '[' without its ']': the values after it
        // stay in the section before it.
        {"Sub/Path", "After", "2"},
        {"broken section", "After", nullptr},
        {"", "; Kept by hand: nothing below may change", nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.section) + "/" + c.name);
        EXPECT_EQ(ini.ValueExists(c.section, c.name), c.value != nullptr);
        EXPECT_EQ(ini.ReadString(c.section, c.name, "none"), c.value ? QString::fromUtf8(c.value) : "none");
    }
    EXPECT_TRUE(ini.SectionExists("Sub/Path"));
    EXPECT_FALSE(ini.SectionExists("broken section"));
}

// One hand-written line each, and what it reads as.
TEST(Settings, HandWrittenLinesReadAsWindowsIniReadersReadThem)
{
    const struct {
        QByteArray line; // with its line end
        const char *value;
    } cases[] = {
        {"Depth=ft\n", "ft"},
        {"Depth = ft\n", "ft"},
        {"Depth=ft \n", "ft"},
        {"\tDepth\t=\tft\t\r\n", "ft"},
        {"Depth=ft\r\r\n", "ft"},
        {"Depth = ft \r\r\n", "ft"},
        {"Depth=\"ft\"\n", "ft"},
        {"Depth='ft'\n", "ft"},
        {"Depth = \" ft \" \n", " ft "},
        {"Depth=\"\"\n", ""},
        {"Depth=\"\n", "\""},
        {"Depth=\"ft'\n", "\"ft'"},
        {"Depth=\"f\"t\"\n", "f\"t"},
        {"Depth=''ft''\n", "'ft'"},
        {"Depth=\n", ""},
        {"Depth =  \n", ""},
        {"Depth=C:\\data\\x\n", "C:\\data\\x"},
        {"Depth=a;b ; c\n", "a;b ; c"},
        {"Depth=a=b\n", "a=b"},
        {"Depth=ft", "ft"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line.toStdString());
        TempDir dir;
        dir.write("Hand.ini", "[Other]\nX=1\n[Units]\r\n" + c.line);
        Settings ini(dir.file("Hand.ini"));
        EXPECT_EQ(ini.ReadString("Units", "Depth", "none"), QString::fromUtf8(c.value));
        EXPECT_EQ(ini.ReadInteger("Other", "X", 0), 1);
    }
    // Numbers the same way, with either decimal separator.
    TempDir dir;
    dir.write("Hand.ini", "[StickySurvey]\r\nDeclination=\"12,5\"\r\r\nCollarX = 3.25 \nBaud='38400'\n");
    Settings ini(dir.file("Hand.ini"));
    EXPECT_EQ(ini.ReadFloat("StickySurvey", "Declination", 0), 12.5);
    EXPECT_EQ(ini.ReadFloat("StickySurvey", "CollarX", 0), 3.25);
    EXPECT_EQ(ini.ReadInteger("StickySurvey", "Baud", 0), 38400);
}

// A text that is not UTF-8 reads as Windows-1252 (as older programs wrote
// it); a file or folder name keeps its bytes both ways; the file is used.
TEST(Settings, BytesThatAreNotUtf8AreReadAndNamesKeepTheirBytes)
{
    TempDir dir;
    const QByteArray before = "[Units]\nTemperature=\xb0" "F\n[Directories]\nData=/data/lat\xe9 gui/\n";
    dir.write("Common.ini", before.constData());
    Settings ini(dir.file("Common.ini"));
    EXPECT_EQ(ini.Refusal(), QString());
    EXPECT_EQ(ini.ReadString("Units", "Temperature", ""), QString::fromUtf8("°F"));
    const QString folder = ini.ReadPath("Directories", "Data", "");
    EXPECT_EQ(platform::FileNameBytes(folder), QByteArray("/data/lat\xe9 gui/"));
    // Written back by the bytes of the name, and another name the same way.
    ASSERT_TRUE(ini.WritePath("Directories", "Data", folder));
    EXPECT_EQ(ReadAll(dir.file("Common.ini")), before);
    const QString other = platform::FileNameFromBytes("/data/\xff\xfe/");
    ASSERT_TRUE(ini.WritePath("Directories", "Other", other));
    EXPECT_TRUE(ReadAll(dir.file("Common.ini")).contains("Other=/data/\xff\xfe/\n"));
    EXPECT_EQ(Settings(dir.file("Common.ini")).ReadPath("Directories", "Other", ""), other);
    // A text in UTF-8 is a name in UTF-8 too.
    ASSERT_TRUE(ini.WriteString("Directories", "Plain", QString::fromUtf8("/data/Ünits/")));
    EXPECT_EQ(ini.ReadPath("Directories", "Plain", ""), QString::fromUtf8("/data/Ünits/"));
    // What is no settings text at all is still damaged: refused, and left as it is.
    dir.write("Nul.ini", QByteArray("[Units]\nDepth=f\0t\n", 18));
    Settings damaged(dir.file("Nul.ini"));
    EXPECT_EQ(damaged.Refusal(), "it holds a NUL byte in line 2");
    EXPECT_EQ(damaged.ReadString("Units", "Depth", "m"), "m");
    ASSERT_TRUE(damaged.WriteInteger(QString(), "CompatibilityFileCopyDone", 1));
    EXPECT_EQ(ReadAll(dir.file("Nul.ini")), QByteArray("[Units]\nDepth=f\0t\n", 18));
}

namespace {

// `text` in UTF-16 of either byte order, unit by unit (a lone surrogate too).
QByteArray Utf16(const QString &text, bool littleEndian)
{
    QByteArray bytes;
    for (const QChar c : text) {
        const char high = char(c.unicode() >> 8);
        const char low = char(c.unicode() & 0xFF);
        bytes += littleEndian ? low : high;
        bytes += littleEndian ? high : low;
    }
    return bytes;
}

} // namespace

// A file saved as "Unicode" (UTF-16 with its byte order mark, in either byte
// order) is read as Windows reads it and written back in UTF-16 of its byte
// order, every line not written kept as it was (a broken pair of units too).
TEST(Settings, AUtf16FileIsReadAndWrittenBackInUtf16)
{
    const QString lone(QChar(0xDC01));
    const QString head = QChar(0xFEFF) + QStringLiteral("; saved as Unicode\r\n[units]\r\nDepth=ft\r\nBroken=a") + lone
                         + QStringLiteral("b\r\n");
    const QString tail = QString::fromUtf8("[Directories]\r\nData=C:\\Gyro Daten\\T\xc3\xbcr \xf0\x9f\x98\x80\r\n");
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        TempDir dir;
        const QString path = dir.file("CommonGyroProgram.ini");
        dir.write("CommonGyroProgram.ini", Utf16(head + tail, little));
        Settings ini(path);
        EXPECT_EQ(ini.Refusal(), QString());
        EXPECT_EQ(ini.ReadString("Units", "Depth", "m"), "ft");
        EXPECT_EQ(ini.ReadString("Directories", "Data", ""), QString::fromUtf8("C:\\Gyro Daten\\T\xc3\xbcr \xf0\x9f\x98\x80"));
        ASSERT_TRUE(ini.WriteString("Units", "Angle", "gons"));
        EXPECT_EQ(ReadAll(path), Utf16(head + QStringLiteral("Angle=gons\r\n") + tail, little));
        ASSERT_TRUE(ini.WriteString("Units", "Depth", QString::fromUtf8("\xc2\xb0" "ft")));
        QString changed = head;
        changed.replace(QStringLiteral("Depth=ft"), QString::fromUtf8("Depth=\xc2\xb0" "ft"));
        EXPECT_EQ(ReadAll(path), Utf16(changed + QStringLiteral("Angle=gons\r\n") + tail, little));
        // A file name's bytes that are no UTF-8 read back as they were written.
        const QString folder = platform::FileNameFromBytes("/data/lat\xe9/");
        ASSERT_TRUE(ini.WritePath("Directories", "Other", folder));
        EXPECT_TRUE(ReadAll(path).startsWith(little ? "\xFF\xFE" : "\xFE\xFF"));
        Settings again(path);
        EXPECT_EQ(again.ReadPath("Directories", "Other", ""), folder);
        EXPECT_EQ(again.ReadString("UNITS", "depth", ""), QString::fromUtf8("\xc2\xb0" "ft"));
    }
}

// A settings file in a folder whose name is not UTF-8 sees what another
// object (as another program) wrote to it since it was read.
TEST(Settings, AFileInAFolderNamedInNoUtf8SeesOtherWrites)
{
    TempDir dir;
    const QByteArray folder = platform::FileNameBytes(dir.path()) + "/lat\xe9";
    ASSERT_EQ(::mkdir(folder.constData(), 0700), 0);
    // QTemporaryDir removes by decoded names: what is in this folder goes by its bytes.
    const auto remove = qScopeGuard([&] {
        ::unlink((folder + "/Common.ini").constData());
        ::rmdir(folder.constData());
    });
    const QString path = platform::FileNameFromBytes(folder + "/Common.ini");
    Settings ini(path);
    ASSERT_TRUE(ini.WriteString("Units", "Depth", "ft"));
    EXPECT_EQ(ini.ReadString("Units", "Depth", ""), "ft");
    Settings other(path);
    ASSERT_TRUE(other.WriteString("Units", "Depth", "m"));
    EXPECT_EQ(ini.ReadString("Units", "Depth", ""), "m");
}

// A write changes the line of its value after the '=', or adds a line after
// the last setting of its section, or the section at the end; every other
// byte stays. The line end is the file's own.
TEST(Settings, AWriteChangesOnlyTheLineOfItsValue)
{
    using Write = std::function<bool(Settings &)>;
    const auto set = [](const char *section, const char *name, const char *value) -> Write {
        return [=](Settings &s) { return s.WriteString(section, name, value); };
    };
    const struct {
        const char *what;
        QByteArray before;
        Write write;
        QByteArray after;
    } cases[] = {
        {"a value changed in its line", "; c\n[S]\nA=1\n; d\n", set("S", "A", "2"), "; c\n[S]\nA=2\n; d\n"},
        {"blanks around the '=' kept", "[S]\r\n  A = 1\r\n", set("S", "A", "2"), "[S]\r\n  A = 2\r\n"},
        {"blanks after the value and CR CR LF kept", "[S]\r\nA=1 \t\r\r\n", set("S", "A", "2"),
         "[S]\r\nA=2 \t\r\r\n"},
        {"quotes around the old value go with it", "[S]\nA=\"1\"\n", set("S", "A", "2"), "[S]\nA=2\n"},
        {"a value with blanks at its ends in double quotes", "[S]\nA=1\n", set("S", "A", " 2 "),
         "[S]\nA=\" 2 \"\n"},
        {"a value in quotes in one more pair", "[S]\nA=1\n", set("S", "A", "'2'"), "[S]\nA=\"'2'\"\n"},
        {"a quote at one end only stays as it is", "[S]\nA=1\n", set("S", "A", "\"2"), "[S]\nA=\"2\n"},
        {"a value added after the last setting of its section, before what belongs to the next",
         "[S]\nA=1\n; about T\n\n[T]\nB=2\n", set("S", "C", "3"), "[S]\nA=1\nC=3\n; about T\n\n[T]\nB=2\n"},
        {"a value added to a section without values", "[S]\n; none yet\n", set("S", "A", "1"),
         "[S]\nA=1\n; none yet\n"},
        {"a section added at the end with the file's line end", "[S]\r\nA=1\r\n", set("N", "K", "v"),
         "[S]\r\nA=1\r\n\r\n[N]\r\nK=v\r\n"},
        {"a last line without its end", "[S]\nA=1", set("S", "B", "2"), "[S]\nA=1\nB=2\n"},
        {"a section after a last line without its end", "[S]\nA=1", set("N", "B", "2"), "[S]\nA=1\n\n[N]\nB=2\n"},
        {"a last line that ends in a CR alone", "[S]\nA=1\r", set("S", "B", "2"), "[S]\nA=1\r\nB=2\n"},
        {"a file of a CR alone", "\r", set("N", "B", "2"), "\r\n[N]\nB=2\n"},
        {"a value without a section goes first", "; head\n[S]\nA=1\n", set("", "X", "1"), "X=1\n; head\n[S]\nA=1\n"},
        {"the byte order mark stays first", "\xEF\xBB\xBF[S]\nA=1\n", set("S", "A", "2"), "\xEF\xBB\xBF[S]\nA=2\n"},
        {"a new file has LF", "", set("S", "P", "C:\\data\\x"), "[S]\nP=C:\\data\\x\n"},
        {"the first of two values of a name", "[S]\nA=1\nA=2\n", set("S", "A", "3"), "[S]\nA=3\nA=2\n"},
        {"a section written twice is added to where it stands last", "[S]\nA=1\n[T]\n[S]\nB=2\n",
         set("S", "C", "3"), "[S]\nA=1\n[T]\n[S]\nB=2\nC=3\n"},
        {"a value in quotes written as it reads keeps its line", "[Units]\nDepth=\"ft\"\n", set("Units", "Depth", "ft"),
         "[Units]\nDepth=\"ft\"\n"},
        {"a value in single quotes and blanks written as it reads keeps its line", "[Units]\r\n Depth = 'ft' \r\n",
         set("Units", "Depth", "ft"), "[Units]\r\n Depth = 'ft' \r\n"},
        {"a value deleted with every line of its name", "[S]\nA=1\n; keep\nA=2\nB=2\n",
         [](Settings &s) { return s.DeleteKey("S", "A"); }, "[S]\n; keep\nB=2\n"},
        {"a section erased up to its last setting", "[S]\nA=1\n; about T\n[T]\nB=2\n[S]\nC=3",
         [](Settings &s) { return s.EraseSection("S"); }, "; about T\n[T]\nB=2\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString path = dir.file("Key.ini");
        if (!c.before.isEmpty())
            dir.write("Key.ini", c.before.constData());
        Settings ini(path);
        EXPECT_TRUE(c.write(ini));
        EXPECT_EQ(ReadAll(path), c.after);
    }
}

// Section and value names match ignoring letter case, as the registry and
// Windows ini readers match them: read, written (the line that stands
// changed, its name spelt as it is), tested, deleted and erased; no write adds
// a section or value that differs from one there only in case.
TEST(Settings, NamesInAnotherLetterCaseAreTheSameName)
{
    const struct {
        const char *what;
        QByteArray before;
        const char *section, *name, *read, *value;
        QByteArray after;
    } cases[] = {
        {"both in lower case", "[units]\ndepth=ft\n", "Units", "Depth", "ft", "m", "[units]\ndepth=m\n"},
        {"both in upper case", "[UNITS]\r\nDEPTH=FT\r\n", "Units", "Depth", "FT", "m", "[UNITS]\r\nDEPTH=m\r\n"},
        {"asked in another case", "[Units]\nDepth=ft\n", "UNITS", "depth", "ft", "m", "[Units]\nDepth=m\n"},
        {"a new value goes into the section that stands", "[units]\nDepth=ft\n[Other]\n", "Units", "Angle", nullptr,
         "gons", "[units]\nDepth=ft\nAngle=gons\n[Other]\n"},
        {"a value without a section", "compatibilityfilecopydone=0\n[S]\n", "", "CompatibilityFileCopyDone", "0", "1",
         "compatibilityfilecopydone=1\n[S]\n"},
        {"letters beyond ASCII in UTF-8", "[\xc3\x9cnits]\nTiefe=ft\n", "\xc3\xbcnits", "TIEFE", "ft", "m",
         "[\xc3\x9cnits]\nTiefe=m\n"},
        {"letters beyond ASCII in Windows-1252", "[\xdcnits]\nTiefe=ft\n", "\xc3\xbcnits", "tiefe", "ft", "m",
         "[\xdcnits]\nTiefe=m\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        const QString path = dir.file("Key.ini");
        dir.write("Key.ini", c.before.constData());
        Settings ini(path);
        const QString section = QString::fromUtf8(c.section);
        const QString name = QString::fromUtf8(c.name);
        EXPECT_EQ(ini.ReadString(section, name, "none"), c.read ? QString::fromUtf8(c.read) : QStringLiteral("none"));
        EXPECT_EQ(ini.ValueExists(section, name), c.read != nullptr);
        EXPECT_EQ(ini.SectionExists(section), !section.isEmpty());
        ASSERT_TRUE(ini.WriteString(section, name, c.value));
        EXPECT_EQ(ReadAll(path), c.after);
        EXPECT_EQ(Settings(path).ReadString(section.toLower(), name.toUpper(), "none"), c.value);
        ASSERT_TRUE(ini.DeleteKey(section.toUpper(), name.toLower()));
        EXPECT_FALSE(Settings(path).ValueExists(section, name));
    }
    TempDir dir;
    dir.write("Key.ini", "[UNITS]\nDepth=ft\n[T]\nB=2\n");
    Settings ini(dir.file("Key.ini"));
    ASSERT_TRUE(ini.EraseSection("units"));
    EXPECT_EQ(ReadAll(dir.file("Key.ini")), "[T]\nB=2\n");
}

// What is written reads back as it was written, backslashes, quotes and
// blanks included; what would start a line of its own or read back otherwise
// is refused and the file left as it was.
TEST(Settings, WhatIsWrittenReadsBackTheSameAndWhatCannotIsRefused)
{
    TempDir dir;
    const QString path = dir.file("Key.ini");
    const QByteArray before = "[S]\nA=1\n";
    dir.write("Key.ini", before.constData());
    Settings ini(path);
    for (const char *value : {"C:\\data\\x", "\\n", "\"quoted\"", "a\"b", "'single'", "\"", "\"\"", "\"a'", "a;b #c",
                              "  padded  ", "\tx", "x ", "\" x \"", "=", "[T]", ""}) {
        SCOPED_TRACE(value);
        ASSERT_TRUE(ini.WriteString("S", "V", value));
        EXPECT_EQ(Settings(path).ReadString("S", "V", "none"), value);
    }
    ASSERT_TRUE(ini.DeleteKey("S", "V"));
    const struct {
        QString section, name, value;
    } refused[] = {
        {"S", "V", "two\nlines"},        {"S", "V", "two\rlines"},  {"S", "V", QString(QChar(0))},
        {"S", "V=W", "1"},               {"S", " V", "1"},          {"S", "[V]", "1"},
        {"S", ";V", "1"},                {"S", "#V", "1"},          {"S]\n[T", "V", "1"},
        {" S", "V", "1"},                {"S\n", "V", "1"},         {"S", "", "1"},
    };
    for (const auto &r : refused) {
        SCOPED_TRACE((r.section + "/" + r.name + "=" + r.value).toStdString());
        EXPECT_FALSE(ini.WriteString(r.section, r.name, r.value));
        EXPECT_EQ(ReadAll(path), before);
    }
}

// Two processes writing values of one file as fast as they can: each write
// reads the file again under the lock, so none loses what the other wrote.
TEST(Settings, TwoWritersAtOnceLoseNothing)
{
    TempDir dir;
    const QString path = dir.file("CommonGyroProgram.ini");
    dir.write("CommonGyroProgram.ini", "; shared\n[Units]\nDepth=ft\n");
    constexpr int kCount = 300;
    QProcess writers[2];
    for (int w = 0; w < 2; ++w) {
        writers[w].setProcessChannelMode(QProcess::ForwardedErrorChannel);
        writers[w].start(QStringLiteral(SETTINGS_WRITER_PATH),
                         {path, QStringLiteral("Writer%1").arg(w), QString::number(kCount)});
        ASSERT_TRUE(writers[w].waitForStarted());
    }
    // Both told to go before either is waited for.
    for (QProcess &writer : writers) {
        writer.write("go\n");
        ASSERT_TRUE(writer.waitForBytesWritten());
    }
    for (QProcess &writer : writers) {
        ASSERT_TRUE(writer.waitForFinished(240000));
        EXPECT_EQ(writer.exitCode(), 0);
    }
    Settings ini(path);
    int lost = 0;
    for (int w = 0; w < 2; ++w)
        for (int key = 0; key < kCount; ++key)
            lost += ini.ReadInteger(QStringLiteral("Writer%1").arg(w), QStringLiteral("Key%1").arg(key), -1) != key;
    EXPECT_EQ(lost, 0);
    EXPECT_TRUE(ReadAll(path).startsWith("; shared\n[Units]\nDepth=ft\n"));
}

// A settings file that is a regular file the program may not write (or one
// whose folder takes no new files) is read and left as it is; that it cannot
// be written is said once, as a failed write is, and what is written is held
// for the run (every object on the file reads it) and written with the next
// write once the file takes writes. A folder is no file: refused, and what is
// written lives in the object alone.
TEST(Settings, AFileThatCannotBeWrittenIsReadAndGetsWhatWasHeldOnceItCanBe)
{
    for (const testing_support::UnwritableFile &form : testing_support::UnwritableFileForms()) {
        SCOPED_TRACE(form.What);
        TempDir dir;
        const QString path = dir.file("SurveyGyroProgram.ini");
        const QString reason = testing_support::MakeUnwritableFile(form, path);
        if (reason.isEmpty()) {
            ADD_FAILURE() << "cannot make it";
            continue;
        }
        const QString target = QFileInfo(path).isSymLink() ? QFileInfo(path).symLinkTarget() : path;
        const QByteArray before = ReadAll(target);
        const bool folder = form.Made == testing_support::UnwritableFile::Folder;
        const SaidProblems said;
        Settings ini(path);
        if (folder) {
            EXPECT_EQ(ini.Refusal(), reason);
            EXPECT_EQ(ini.ReadString("Units", "Depth", "m"), "m");
            EXPECT_TRUE(ini.WriteString("Units", "Depth", "ft"));
            EXPECT_EQ(ini.ReadString("Units", "Depth", "m"), "ft");
            EXPECT_EQ(said.size(), 0);
            testing_support::ReleaseUnwritableFile(path);
            continue;
        }
        EXPECT_EQ(ini.WriteRefusal(), reason);
        ASSERT_EQ(said.size(), 1);
        EXPECT_EQ(said[0], QStringLiteral("The settings file ") + path + " cannot be written: " + reason
                               + ". The program reads it, keeps this run's settings until it ends and tries again at "
                                 "its next change of the settings.");
        EXPECT_EQ(ini.ReadString("Units", "Depth", "m"), "ft");
        EXPECT_FALSE(ini.WriteString("Units", "Depth", "m"));
        EXPECT_FALSE(ini.UpdateFile());
        EXPECT_EQ(said.size(), 1);
        EXPECT_EQ(ini.ReadString("Units", "Depth", "ft"), "m");
        EXPECT_EQ(Settings(path).ReadString("Units", "Depth", "ft"), "m");
        EXPECT_EQ(ReadAll(target), before);

        testing_support::ReleaseUnwritableFile(path);
        EXPECT_TRUE(ini.WriteString("Units", "Angle", "gons"));
        QByteArray after = before;
        after.replace("Depth=ft\r\n", "Depth=m\r\nAngle=gons\r\n");
        EXPECT_EQ(ReadAll(target), after);
        EXPECT_EQ(said.size(), 1);
    }
}

// Another program holding the file's lock for as long as it likes (here until
// told to let go): a write waits a few seconds at most, holds its change for
// the run and says so once, naming the file; later writes, of this object or
// another on the file, hold theirs without waiting or saying it again; what
// is held reads back, also in an object that read the file before; once the lock is let go the next write writes it all.
TEST(Settings, ALockHeldByAnotherProgramHoldsTheChangesUntilItIsLetGo)
{
    TempDir dir;
    const QString path = dir.file("CommonGyroProgram.ini");
    const QByteArray before = "; shared\n[Units]\nDepth=ft\n";
    dir.write("CommonGyroProgram.ini", before);
    const SaidProblems said;

    QProcess holder;
    holder.start(QStringLiteral("flock"), {path, QStringLiteral("-c"), QStringLiteral("echo locked; read line")});
    ASSERT_TRUE(holder.waitForReadyRead(kGuardMs)) << "flock did not start";
    ASSERT_EQ(holder.readLine(), "locked\n");

    Settings earlier(path); // read before anything was held
    EXPECT_EQ(earlier.ReadString("Units", "Angle", "deg"), "deg");
    Settings ini(path);
    EXPECT_FALSE(ini.WriteString("Units", "Angle", "gons"));
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("The settings file ") + path + " is locked by another program."))
        << said[0].toStdString();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(ini.ReadString("Units", "Angle", "deg"), "gons");
    Settings other(path);
    EXPECT_EQ(other.ReadString("Units", "Angle", "deg"), "gons");
    EXPECT_EQ(earlier.ReadString("Units", "Angle", "deg"), "gons");
    EXPECT_FALSE(other.WriteString("Units", "Temperature", QString::fromUtf8("°F")));
    EXPECT_FALSE(ini.UpdateFile());
    EXPECT_EQ(said.size(), 1);
    EXPECT_EQ(ReadAll(path), before);

    holder.write("go\n");
    ASSERT_TRUE(holder.waitForFinished(kGuardMs));
    EXPECT_TRUE(ini.WriteInteger("Version", "INI_Process", 3));
    EXPECT_EQ(ReadAll(path), before + "Angle=gons\nTemperature=\xc2\xb0" "F\n\n[Version]\nINI_Process=3\n");
    EXPECT_EQ(said.size(), 1);
    EXPECT_TRUE(other.UpdateFile());
    EXPECT_EQ(other.ReadInteger("Version", "INI_Process", 0), 3);
}

// A write that fails (a full disk: here the file size limit, which fails the
// write the same way) holds its change, says once which file and why, and is
// written with the next write once there is room.
TEST(Settings, AWriteThatFailsIsSaidOnceAndWrittenWithTheNextOne)
{
    TempDir dir;
    const QString path = dir.file("DiraVivare.ini");
    const QByteArray before = "[Units]\nDepth=ft\n";
    dir.write("DiraVivare.ini", before);
    const SaidProblems said;

    Settings ini(path);
    bool first = true;
    bool second = true;
    {
        const FileSizeLimit full(rlim_t(before.size()));
        ASSERT_TRUE(full.Active());
        first = ini.WriteString("Units", "Angle", "gons");
        second = ini.WriteString("Units", "Temperature", "F");
    }
    EXPECT_FALSE(first);
    EXPECT_FALSE(second);
    ASSERT_EQ(said.size(), 1);
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("The settings file ") + path + " could not be written ("))
        << said[0].toStdString();
    EXPECT_EQ(ReadAll(path), before);
    EXPECT_EQ(ini.ReadString("Units", "Angle", "deg"), "gons");

    EXPECT_TRUE(ini.WriteString("Units", "Depth", "m"));
    EXPECT_EQ(ReadAll(path), "[Units]\nDepth=m\nAngle=gons\nTemperature=F\n");
    EXPECT_EQ(said.size(), 1);
}

// A "Unicode" file with one byte added at its end by a tool that knows no
// UTF-16 (a line echoed onto it): read as the UTF-16 it is, and the byte
// kept at its end when a value is written.
TEST(Settings, AUtf16FileWithAStrayByteAtItsEndIsReadAndKeepsTheByte)
{
    const QString text = QChar(0xFEFF) + QStringLiteral("[Units]\r\nDepth=ft\r\n");
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        TempDir dir;
        const QString path = dir.file("CommonGyroProgram.ini");
        dir.write("CommonGyroProgram.ini", Utf16(text, little) + "x");
        Settings ini(path);
        EXPECT_EQ(ini.Refusal(), QString());
        EXPECT_EQ(ini.ReadString("Units", "Depth", "m"), "ft");
        ASSERT_TRUE(ini.WriteString("Units", "Angle", "gons"));
        EXPECT_EQ(ReadAll(path), Utf16(text + QStringLiteral("Angle=gons\r\n"), little) + "x");
        EXPECT_EQ(Settings(path).ReadString("Units", "Angle", ""), "gons");
    }
}
