// The control program's settings through the real ini files of both keys
// under the test's own VORTREL_ROOT.
#include "CorvellKeysFixture.h"
#include "corvell/core/CorvellSettings.h"
#include "lib/common/Dialogs.h"
#include "platform/FileNames.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "support/ScopedLocale.h"
#include "support/TempDir.h"

#include <QFile>
#include <QLocale>
#include <functional>
#include <gtest/gtest.h>

using platform::Settings;

namespace {

constexpr uint32_t kNow = 1700000000;
constexpr int32_t kPacked = 0x01000001;

class CorvellSettingsTest : public CorvellKeysFixture {
protected:
    TCorvellSettings Read(const QString &defaultFolder = QStringLiteral("/home/op/Desktop/Gyro Data/"))
    {
        Reopen();
        return ReadCorvellSettings(*common, *survey, {kPacked, defaultFolder, kNow});
    }

    static QString C(const QString &section, const QString &name) { return Stored(CommonGyroProgramKey(), section, name); }
    static QString S(const QString &section, const QString &name) { return Stored(SurveyGyroProgramKey(), section, name); }

};

TEST_F(CorvellSettingsTest, FirstStartCreatesBothKeysWithTheStartValuesAndTakesEveryDefault)
{
    const TCorvellSettings s = Read();
    EXPECT_TRUE(QFile::exists(Settings::RegistryKeyFile(CommonGyroProgramKey())));
    EXPECT_TRUE(QFile::exists(Settings::RegistryKeyFile(SurveyGyroProgramKey())));
    EXPECT_EQ(C("Version", "SurveyGeneralVersion"), "3");
    EXPECT_EQ(S("Version", "SurveyParameterVersion"), "3");
    EXPECT_EQ(C("Version", "INI_Corvell"), QString::number(kPacked));
    EXPECT_EQ(S("Version", "INI_Corvell"), QString::number(kPacked));
    EXPECT_EQ(S("Setup", "ExecutionCount"), "1");
    // Defaults that are items are not written back.
    EXPECT_EQ(C("Units", "Depth"), "<missing>");
    EXPECT_EQ(S("COMM", "Baud"), "<missing>");

    EXPECT_EQ(s.PortDevice, "");
    EXPECT_EQ(s.BaudRate, 9600);
    EXPECT_EQ(s.DepthUnitText(), "m");
    EXPECT_EQ(s.AngleUnitText(), "deg");
    EXPECT_EQ(s.TempUnitText(), "°C");
    EXPECT_DOUBLE_EQ(s.DepthFactor(), 1.0);
    EXPECT_DOUBLE_EQ(s.AngleFactor(), 57.29577951308232);
    EXPECT_EQ(s.DataDirectory, "/home/op/Desktop/Gyro Data/");
    EXPECT_FALSE(s.HasPosition);
    EXPECT_EQ(s.Top, 20);
    EXPECT_EQ(s.Left, 20);
    EXPECT_TRUE(s.AutoKeyboard);
    EXPECT_EQ(s.LowMemoryThreshold, "3");
    EXPECT_TRUE(s.UseStopWatch);
    EXPECT_EQ(s.SamplingRateIndex, 0);
    EXPECT_TRUE(s.ShowHints);
    EXPECT_EQ(s.FirmwareMessageRate, 10);
    EXPECT_EQ(s.ExecutionCount, 1);
    EXPECT_FALSE(s.UseTimeStampName);
    EXPECT_EQ(s.LastHole, "");
    EXPECT_EQ(s.Increment, "10");
    EXPECT_EQ(s.CollarX, 0.0);
    EXPECT_EQ(s.CollarY, 0.0);
    EXPECT_EQ(s.CollarZ, 0.0);
    EXPECT_EQ(s.Declination, 0.0);
    EXPECT_EQ(s.DeclinationTime, kNow);
    EXPECT_TRUE(s.HighSpeed);
    EXPECT_FALSE(s.Binary);
    EXPECT_TRUE(Log().contains("Data path: /home/op/Desktop/Gyro Data/"));

    // The next start counts on and leaves the version values alone.
    EXPECT_EQ(Read().ExecutionCount, 2);
    EXPECT_EQ(C("Version", "INI_Corvell"), QString::number(kPacked));
}

TEST_F(CorvellSettingsTest, AVersionAlreadyInTheSharedKeyIsKeptAndNotCopied)
{
    common->WriteInteger("Version", "INI_Corvell", 77);
    Read();
    EXPECT_EQ(C("Version", "INI_Corvell"), "77");
    EXPECT_EQ(S("Version", "INI_Corvell"), "<missing>");
}

TEST_F(CorvellSettingsTest, EveryValueSavedAtCloseIsReadBackAtTheNextStart)
{
    TCorvellSettings out = Read();
    out.PortDevice = "/dev/ttyUSB1";
    out.BaudRate = 9600; // the one rate kept (a stored 38400 comes back as 9600)
    out.DepthUnitIndex = 1;
    out.AngleUnitIndex = 1;
    out.TempUnitIndex = 1;
    out.DataDirectory = "/srv/gyro data/";
    out.Top = -5;
    out.Left = 333;
    out.Height = 525;
    out.Width = 616;
    out.AutoKeyboard = false;
    out.LowMemoryThreshold = " 2.25 ";
    out.UseStopWatch = false;
    out.SamplingRateIndex = 9;
    out.ShowHints = false;
    out.UseTimeStampName = true;
    out.LastHole = "Hole 7, \"north\"=1;";
    out.Increment = "3.5";
    out.CollarX = 512345.678;
    out.CollarY = -7012345.125;
    out.CollarZ = 1234.5;
    out.Declination = -0.20943951023931953;
    out.DeclinationTime = 4000000000u; // beyond int32: still the same unsigned time
    out.HighSpeed = false;
    out.Binary = true;
    ASSERT_TRUE(WriteCorvellSettings(*common, *survey, out));
    EXPECT_FALSE(Log().contains("Error saving .INI information"));

    const TCorvellSettings in = Read();
    EXPECT_EQ(in.PortDevice, out.PortDevice);
    EXPECT_EQ(in.BaudRate, 9600);
    EXPECT_EQ(in.DepthUnitText(), "ft");
    EXPECT_EQ(in.AngleUnitText(), "gons");
    EXPECT_EQ(in.TempUnitText(), "°F");
    EXPECT_DOUBLE_EQ(in.DepthFactor(), 3.280839895013123);
    EXPECT_DOUBLE_EQ(in.AngleFactor(), 63.66197723675813);
    EXPECT_EQ(in.DataDirectory, out.DataDirectory);
    EXPECT_TRUE(in.HasPosition);
    EXPECT_EQ(in.Top, -5);
    EXPECT_EQ(in.Left, 333);
    EXPECT_EQ(C("SurveyPosition", "Height"), "525");
    EXPECT_EQ(C("SurveyPosition", "Width"), "616");
    EXPECT_EQ(C("SurveyPosition", "State"), "0");
    EXPECT_FALSE(in.AutoKeyboard);
    EXPECT_EQ(in.LowMemoryThreshold, "2.25");
    EXPECT_FALSE(in.UseStopWatch);
    EXPECT_EQ(in.SamplingRateIndex, 9);
    EXPECT_FALSE(in.ShowHints);
    EXPECT_TRUE(in.UseTimeStampName);
    EXPECT_EQ(in.LastHole, out.LastHole);
    EXPECT_EQ(in.Increment, "3.5");
    EXPECT_EQ(in.CollarX, out.CollarX);
    EXPECT_EQ(in.CollarY, out.CollarY);
    EXPECT_EQ(in.CollarZ, out.CollarZ);
    EXPECT_EQ(in.Declination, out.Declination);
    EXPECT_EQ(in.DeclinationTime, 4000000000u);
    EXPECT_FALSE(in.HighSpeed);
    EXPECT_TRUE(in.Binary);
    // Never written by the program.
    EXPECT_EQ(S("Setup", "FirmwareMessageRate"), "<missing>");
}

TEST_F(CorvellSettingsTest, HeightAndWidthAreKeptWhenClosedMinimisedOrMaximised)
{
    TCorvellSettings s = Read();
    s.Height = 500;
    s.Width = 600;
    ASSERT_TRUE(WriteCorvellSettings(*common, *survey, s));
    for (const int32_t state : {kWindowMinimised, kWindowMaximised}) {
        s.WindowState = state;
        s.Height = 900;
        s.Width = 1200;
        ASSERT_TRUE(WriteCorvellSettings(*common, *survey, s));
        EXPECT_EQ(C("SurveyPosition", "Height"), "500");
        EXPECT_EQ(C("SurveyPosition", "Width"), "600");
        EXPECT_EQ(C("SurveyPosition", "State"), QString::number(state));
    }
}

// Every value of the close is written whatever became of the ones before: a
// threshold that is no number keeps the stored one, a value that cannot be
// stored keeps its own, and both are named with their file (log and
// standard error).
TEST_F(CorvellSettingsTest, ASaveWritesEveryValueItCanAndNamesThoseItCannot)
{
    TCorvellSettings s = Read();
    s.LowMemoryThreshold = "4.5";
    s.LastHole = "H1";
    ASSERT_TRUE(WriteCorvellSettings(*common, *survey, s));
    s.PortDevice = "/dev/ttyUSB3";
    s.LastHole = "two\nlines";
    s.LowMemoryThreshold = "four";
    s.AutoKeyboard = false;
    s.ShowHints = false;
    s.SamplingRateIndex = 3;
    s.DepthUnitIndex = 1;
    EXPECT_FALSE(WriteCorvellSettings(*common, *survey, s));
    EXPECT_TRUE(Log().contains(QStringLiteral("Error saving .INI information. Not written: ")
                               + Settings::RegistryKeyFile(SurveyGyroProgramKey())
                               + QStringLiteral(": StickySurvey/LastHole, Setup/LowMemoryThreshold")))
        << Log().toStdString();
    EXPECT_EQ(S("COMM", "Port"), "/dev/ttyUSB3");
    EXPECT_EQ(C("Units", "Depth"), "ft");
    EXPECT_EQ(S("StickySurvey", "LastHole"), "H1");
    EXPECT_EQ(S("Setup", "LowMemoryThreshold"), "4.5");
    EXPECT_EQ(S("Setup", "AutoKeyboard"), "0");
    EXPECT_EQ(S("Setup", "ShowHints"), "0");
    EXPECT_EQ(S("Setup", "SamplingRateIndex"), "3");
}

// Values written by hand as people write them: blanks around the '=' and
// the value, quotes, CR CR LF, a number with a decimal comma in quotes, and
// text in the 8-bit code page; a folder name keeps its bytes.
TEST_F(CorvellSettingsTest, HandWrittenValuesAreReadAsWritten)
{
    for (const auto &[key, text] :
         {std::pair{CommonGyroProgramKey(), QByteArray("; Notizen f\xfcr das Feld\r\n[Directories]\r\n  Data = /x \r\n"
                                                       "[Units]\r\nDepth = ft\r\r\nTemperature=\xb0" "F\r\n")},
          std::pair{SurveyGyroProgramKey(), QByteArray("[COMM]\r\nPort=\"/dev/ttyUSB1\"\r\n[StickySurvey]\r\n"
                                                       "Declination=\"12,5\"\r\nLastHole = 'Nord 2' \r\n")}}) {
        QFile file(Settings::RegistryKeyFile(key));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(text);
    }
    const TCorvellSettings s = Read();
    EXPECT_EQ(s.DataDirectory, "/x/");
    EXPECT_EQ(s.DepthUnitText(), "ft");
    EXPECT_EQ(s.TempUnitText(), "°F");
    EXPECT_EQ(s.PortDevice, "/dev/ttyUSB1");
    EXPECT_EQ(s.Declination, 12.5);
    EXPECT_EQ(s.LastHole, "Nord 2");
    // Nothing was corrected: the lines stand as they were written.
    const QByteArray commonText = testing_support::ReadAll(Settings::RegistryKeyFile(CommonGyroProgramKey()));
    EXPECT_TRUE(commonText.startsWith("; Notizen f\xfcr das Feld\r\n[Directories]\r\n  Data = /x \r\n[Units]\r\n"
                                  "Depth = ft\r\r\nTemperature=\xb0" "F\r\n"))
        << commonText.constData();

    // A folder whose name is not UTF-8 is saved and read back by its bytes.
    TCorvellSettings out = s;
    out.DataDirectory = platform::FileNameFromBytes("/data/lat\xe9 gui/");
    ASSERT_TRUE(WriteCorvellSettings(*common, *survey, out));
    EXPECT_TRUE(testing_support::ReadAll(Settings::RegistryKeyFile(CommonGyroProgramKey()))
                    .contains("  Data = /data/lat\xe9 gui/ \r\n"));
    EXPECT_EQ(Read().DataDirectory, out.DataDirectory);
}

// The threshold shows in the user's locale and is kept in the C locale; the
// one reading of it takes either.
TEST_F(CorvellSettingsTest, TheThresholdShowsInTheUsersLocaleAndIsStoredInTheCLocale)
{
    const testing_support::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    TCorvellSettings s = Read();
    s.LowMemoryThreshold = "2,5";
    ASSERT_TRUE(WriteCorvellSettings(*common, *survey, s));
    EXPECT_EQ(S("Setup", "LowMemoryThreshold"), "2.5");
    EXPECT_EQ(Read().LowMemoryThreshold, "2,5");
    s.LowMemoryThreshold = "1250";
    ASSERT_TRUE(WriteCorvellSettings(*common, *survey, s));
    EXPECT_EQ(Read().LowMemoryThreshold, "1250"); // no group separator

    const struct {
        const char *text;
        bool read;
        double hours;
    } cases[] = {{"2,5", true, 2.5}, {" 2.5 ", true, 2.5}, {"3", true, 3}, {"", false, 0}, {"x", false, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text);
        double hours = -1;
        EXPECT_EQ(LowMemoryThresholdHours(QLatin1String(c.text), &hours), c.read);
        if (c.read) {
            EXPECT_EQ(hours, c.hours);
        }
    }
}

// The depth increment the same: a number shows the user's separator and is
// stored with a decimal point; a text that is no number, or one an earlier
// run stored with a comma, is kept as it stands.
TEST_F(CorvellSettingsTest, TheIncrementShowsInTheUsersLocaleAndIsStoredInTheCLocale)
{
    const testing_support::ScopedLocale german(QLocale(QLocale::German, QLocale::Germany));
    const struct {
        const char *shown, *stored, *shownAgain;
    } cases[] = {{"30,5", "30.5", "30,5"}, {"10", "10", "10"}, {"1250,25", "1250.25", "1250,25"}, {"abc", "abc", "abc"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        TCorvellSettings s = Read();
        s.Increment = QLatin1String(c.shown);
        ASSERT_TRUE(WriteCorvellSettings(*common, *survey, s));
        EXPECT_EQ(S("StickySurvey", "Increment"), QLatin1String(c.stored));
        EXPECT_EQ(Read().Increment, QLatin1String(c.shownAgain));
    }
    EXPECT_EQ(IncrementText(QStringLiteral("2,5")), QStringLiteral("2,5"));
}

// One stored value, what the program makes of it, and what the file holds afterwards.
struct StoredCase {
    const char *what;
    bool inCommon;
    const char *section;
    const char *name;
    const char *stored;
    std::function<QString(const TCorvellSettings &)> field;
    const char *expected;
    const char *storedAfter; // nullptr: unchanged
};

QString Num(long long v) { return QString::number(v); }

TEST_F(CorvellSettingsTest, StoredValuesAreTakenOrFallBackAsTheirRulesSay)
{
    const auto depth = [](const TCorvellSettings &s) { return s.DepthUnitText(); };
    const auto angle = [](const TCorvellSettings &s) { return s.AngleUnitText(); };
    const auto temp = [](const TCorvellSettings &s) { return s.TempUnitText(); };
    const auto baud = [](const TCorvellSettings &s) { return Num(s.BaudRate); };
    const auto port = [](const TCorvellSettings &s) { return s.PortDevice; };
    const auto data = [](const TCorvellSettings &s) { return s.DataDirectory; };
    const auto declTime = [](const TCorvellSettings &s) { return Num(s.DeclinationTime); };
    const auto sampling = [](const TCorvellSettings &s) { return Num(s.SamplingRateIndex); };
    const auto rate = [](const TCorvellSettings &s) { return Num(s.FirmwareMessageRate); };
    const auto count = [](const TCorvellSettings &s) { return Num(s.ExecutionCount); };
    const auto threshold = [](const TCorvellSettings &s) { return s.LowMemoryThreshold; };
    const auto collar = [](const TCorvellSettings &s) { return Num(static_cast<long long>(s.CollarX)); };
    const auto hints = [](const TCorvellSettings &s) { return Num(s.ShowHints); };

    const StoredCase cases[] = {
        {"unit in capitals", true, "Units", "Depth", "FT", depth, "ft", nullptr},
        {"misspelt unit", true, "Units", "Depth", "yards", depth, "m", "m"},
        {"angle unit in capitals", true, "Units", "Angle", "GONS", angle, "gons", nullptr},
        {"unknown angle unit", true, "Units", "Angle", "rad", angle, "deg", "deg"},
        {"temperature without the degree sign", true, "Units", "Temperature", "C", temp, "°C", "°C"},
        {"temperature in capitals", true, "Units", "Temperature", "°f", temp, "°F", nullptr},
        {"high baud rate is no item", false, "COMM", "Baud", "38400", baud, "9600", "9600"},
        {"baud rate no item", false, "COMM", "Baud", "1200", baud, "9600", "9600"},
        {"baud rate no number", false, "COMM", "Baud", "fast", baud, "9600", nullptr},
        {"port as device path", false, "COMM", "Port", "/dev/ttyACM0", port, "/dev/ttyACM0", nullptr},
        {"port as a number", false, "COMM", "Port", "3", port, "", nullptr},
        {"port as a COM name", false, "COMM", "Port", "COM4", port, "", nullptr},
        {"folder without trailing slash", true, "Directories", "Data", "/srv/data", data, "/srv/data/", nullptr},
        {"empty folder stays empty", true, "Directories", "Data", "", data, "", nullptr},
        {"declination time 0", false, "StickySurvey", "DeclinationTime", "0", declTime, "1700000000", nullptr},
        {"declination time kept", false, "StickySurvey", "DeclinationTime", "1600000000", declTime, "1600000000",
         nullptr},
        {"sampling index past the list", false, "Setup", "SamplingRateIndex", "10", sampling, "0", nullptr},
        {"sampling index negative", false, "Setup", "SamplingRateIndex", "-1", sampling, "0", nullptr},
        {"firmware message rate", false, "Setup", "FirmwareMessageRate", "5", rate, "5", nullptr},
        {"firmware message rate 0", false, "Setup", "FirmwareMessageRate", "0", rate, "10", nullptr},
        {"firmware message rate beyond 16 bits", false, "Setup", "FirmwareMessageRate", "70000", rate, "10",
         nullptr},
        {"execution count", false, "Setup", "ExecutionCount", "41", count, "42", "42"},
        {"execution count at the 16-bit end", false, "Setup", "ExecutionCount", "32767", count, "1", "1"},
        {"execution count negative", false, "Setup", "ExecutionCount", "-4", count, "1", "1"},
        {"threshold shortest text", false, "Setup", "LowMemoryThreshold", "2.50", threshold, "2.5", nullptr},
        {"threshold with a decimal comma", false, "Setup", "LowMemoryThreshold", "1,5", threshold, "1.5", nullptr},
        {"threshold no number", false, "Setup", "LowMemoryThreshold", "abc", threshold, "3", nullptr},
        {"real no number", false, "StickySurvey", "CollarX", "east", collar, "0", nullptr},
        {"truth value as word", false, "Setup", "ShowHints", "false", hints, "0", nullptr},
    };
    for (const StoredCase &c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        Settings &key = c.inCommon ? *common : *survey;
        ASSERT_TRUE(key.WriteString(c.section, c.name, QString::fromUtf8(c.stored)));
        const TCorvellSettings s = Read();
        EXPECT_EQ(c.field(s), QString::fromUtf8(c.expected));
        const QString after = c.inCommon ? C(c.section, c.name) : S(c.section, c.name);
        EXPECT_EQ(after, QString::fromUtf8(c.storedAfter ? c.storedAfter : c.stored));
    }
}

TEST_F(CorvellSettingsTest, PortAndCollarAreWrittenAtOnceByTheirForms)
{
    ASSERT_TRUE(WritePortSetting(*survey, "/dev/pts/7"));
    ASSERT_TRUE(WriteCollarSettings(*survey, 1.5, -2.25, 300.0, 0.1, 1650000000));
    const TCorvellSettings s = Read();
    EXPECT_EQ(s.PortDevice, "/dev/pts/7");
    EXPECT_EQ(s.CollarX, 1.5);
    EXPECT_EQ(s.CollarY, -2.25);
    EXPECT_EQ(s.CollarZ, 300.0);
    EXPECT_EQ(s.Declination, 0.1);
    EXPECT_EQ(s.DeclinationTime, 1650000000u);
}

TEST_F(CorvellSettingsTest, ToolfaceReferencesAreKeptPerToolAndAlignment)
{
    ASSERT_TRUE(WriteToolfaceReference(*survey, "NQ5-0042", 0, {0.75, 1690000000}));
    ASSERT_TRUE(WriteToolfaceReference(*survey, "NQ5-0042", 1, {-1.25, 1690000100}));
    EXPECT_EQ(S("StickySurvey", "ToolfaceOffsetPri_NQ5-0042"), "0.75");
    EXPECT_EQ(S("StickySurvey", "ToolfaceTimeSec_NQ5-0042"), "1690000100");
    Reopen();

    const struct {
        const char *serial;
        int alignment;
        double offset;
        uint32_t time;
    } cases[] = {
        {"NQ5-0042", 0, 0.75, 1690000000},
        {"NQ5-0042", 1, -1.25, 1690000100},
        {"NQ5-0043", 0, 0.0, kNow},   // another tool: defaults
        {"NQ5-0042", 2, 0.0, kNow},   // no such alignment
        {"../0042", 0, 0.0, kNow},    // no serial number
        {"", 1, 0.0, kNow},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.serial);
        const TToolfaceReference r = ReadToolfaceReference(*survey, c.serial, c.alignment, kNow);
        EXPECT_EQ(r.Offset, c.offset);
        EXPECT_EQ(r.Time, c.time);
    }

    // A serial that is no serial number never names a value (nor a section).
    const QByteArray before = testing_support::ReadAll(survey->FilePath());
    for (const char *bad : {"AB/CD", "AB\\CD", "", "TOOLONG99", "a=b"})
        EXPECT_FALSE(WriteToolfaceReference(*survey, bad, 0, {1.0, 1}));
    EXPECT_FALSE(WriteToolfaceReference(*survey, "NQ5-0042", 2, {1.0, 1}));
    EXPECT_EQ(testing_support::ReadAll(survey->FilePath()), before);
}

TEST_F(CorvellSettingsTest, ShowAllQuestionsBringsBackEverySuppressedMessage)
{
    // The operator ticks "Do not show this message again." on a keyed question.
    boxes.Answer(platform::MessageButton::Yes, true);
    EXPECT_TRUE(ConfirmYesNo("Two shots at the same depth?", common.get(), "MultipleShotsSameDepth", true, false));
    ASSERT_EQ(C("DialogDisplay", "MultipleShotsSameDepth"), "0");
    survey->WriteBool("DialogDisplay", "Other", false);
    boxes.Clear();
    EXPECT_FALSE(ConfirmYesNo("Two shots at the same depth?", common.get(), "MultipleShotsSameDepth", false, false));
    EXPECT_EQ(boxes.Count(), 0u);

    ShowAllQuestions(common.get(), survey.get());
    EXPECT_FALSE(common->SectionExists("DialogDisplay"));
    EXPECT_FALSE(survey->SectionExists("DialogDisplay"));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, "All questions, confirmations, and information dialogs will be displayed.");
    EXPECT_FALSE(boxes.Last().checkBox);

    boxes.Answer(platform::MessageButton::No);
    EXPECT_FALSE(ConfirmYesNo("Two shots at the same depth?", common.get(), "MultipleShotsSameDepth", true, false));
    EXPECT_EQ(boxes.Count(), 2u);

    // Nothing to erase and no keys at all: only the message.
    ShowAllQuestions(nullptr, nullptr);
    EXPECT_EQ(boxes.Count(), 3u);
}

} // namespace
