/*
 * Exercises the shared utility routines: edit-field validation and its error boxes under two
 * dialog builds, float reading that follows the default QLocale, the locale-blind float and
 * integer checks, calendar-to-UTC conversion under several time zones, version packing and the
 * screen metrics. The validation tests run on LogFixture, whose scripted boxes record every
 * message box and whose Log() reads the log file. Tests that change the default QLocale or TZ put
 * the earlier setting back before they end, so later tests see it unchanged.
 */
#include "LogFixture.h"

#include "Version.h"
#include "lib/common/Utils.h"
#include "platform/EditField.h"

#include <QLocale>
#include <cstdlib>
#include <ctime>

using platform::MessageIcon;
using platform::TextEditField;

// Adds nothing to LogFixture; it gives the validation tests the recorded boxes and Log().
class ValidateEditTest : public LogFixture {};

TEST_F(ValidateEditTest, TypeAndSignRules)
{
    struct Case {
        DialogsBuild build;
        const char *text;
        uint8_t mode;
        bool valid;
        const char *box;     // text of the "ERROR" box, "" for none
        const char *trimmed; // the edit afterwards
    };
    // The table reads the mode as two nibbles: the low one picks the type (1 float, 2 integer) and
    // the high one the sign rule (1 positive, 2 non-negative, 4 non-positive, 8 negative, 3 none).
    // Brantholm and Corvell word the same refusal differently, and the edit is left trimmed even
    // when it is refused, e.g. "  12.5 \t" becomes "12.5". "2147483648" is one past INT32_MAX, so
    // it is not an integer.
    const Case cases[] = {
        {DialogsBuild::Brantholm, "  12.5 \t", 0x11, true, "", "12.5"},
        {DialogsBuild::Brantholm, "0", 0x11, false, "Must be positive: (greater than zero)0", "0"},
        {DialogsBuild::Brantholm, "-1e-3", 0x01, true, "", "-1e-3"},
        {DialogsBuild::Brantholm, "abc", 0x02, false, "Invalid integer: abc", "abc"},
        {DialogsBuild::Brantholm, "1.5x", 0x01, false, "Invalid floating point number: 1.5x", "1.5x"},
        {DialogsBuild::Brantholm, "nan", 0x01, false, "Invalid floating point number: nan", "nan"},
        {DialogsBuild::Brantholm, "-inf", 0x21, false, "Invalid floating point number: -inf", "-inf"},
        {DialogsBuild::Brantholm, "", 0x01, false, "Invalid floating point number: ", ""},
        {DialogsBuild::Brantholm, "-2", 0x22, false, "Must be non-negative: (greater than or equal to zero)-2", "-2"},
        {DialogsBuild::Brantholm, "3", 0x42, false, "Must be non-positive (less than or equal to zero): 3", "3"},
        {DialogsBuild::Brantholm, "0", 0x82, false, "Must be negative (less than zero): 0", "0"},
        {DialogsBuild::Brantholm, "0", 0x42, true, "", "0"},
        {DialogsBuild::Brantholm, "-7", 0x32, true, "", "-7"}, // 0x30: no sign rule
        {DialogsBuild::Brantholm, "2147483648", 0x02, false, "Invalid integer: 2147483648", "2147483648"},
        {DialogsBuild::Corvell, " -0.5 ", 0x21, false, "Must be non-negative: -0.5", "-0.5"},
        {DialogsBuild::Corvell, "12", 0x22, true, "", "12"},
        {DialogsBuild::Corvell, "0", 0x11, false, "Must be positive: 0", "0"},
        {DialogsBuild::Corvell, "1", 0x41, false, "Must be non-positive: 1", "1"},
        {DialogsBuild::Corvell, "-0", 0x81, false, "Must be negative: -0", "-0"},
        {DialogsBuild::Corvell, "-3", 0x81, true, "", "-3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.text) + " mode " + std::to_string(c.mode));
        SetDialogsBuild(c.build);
        // Cleared per case, so the count checked below covers only this case's box.
        boxes.Clear();
        TextEditField edit(QString::fromUtf8(c.text));
        EXPECT_EQ(ValidateEdit(edit, c.mode), c.valid);
        EXPECT_EQ(edit.text(), c.trimmed);
        if (*c.box) {
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Last().caption, "ERROR");
            EXPECT_EQ(boxes.Last().icon, MessageIcon::Error);
            EXPECT_EQ(boxes.Last().text, c.box);
        } else {
            EXPECT_EQ(boxes.Count(), 0u);
        }
    }
    EXPECT_TRUE(Log().isEmpty()) << "validation boxes are not logged";
}

// Any type nibble other than 1 or 2 (0, 3, F) refuses the call with a PROGRAM ERROR box; boxes are
// not cleared between modes, so only the last box is checked.
TEST_F(ValidateEditTest, CallWithAnUnknownTypeIsAProgramError)
{
    for (uint8_t mode : {uint8_t{0x00}, uint8_t{0x03}, uint8_t{0x13}, uint8_t{0x0F}}) {
        TextEditField edit(QStringLiteral("1"));
        EXPECT_FALSE(ValidateEdit(edit, mode));
        EXPECT_EQ(boxes.Last().caption, "PROGRAM ERROR");
        EXPECT_EQ(boxes.Last().text, "Invalid validate call - type");
    }
}

TEST_F(ValidateEditTest, DecimalCommaOfTheUsersLocaleIsAccepted)
{
    // A default-constructed QLocale copies the current default, which is put back at the end.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TextEditField comma(QStringLiteral("12,5"));
    TextEditField point(QStringLiteral("12.5"));
    TextEditField grouped(QStringLiteral("1.234,5"));
    EXPECT_TRUE(ValidateEdit(comma, 0x11));
    EXPECT_TRUE(ValidateEdit(point, 0x11));
    EXPECT_FALSE(ValidateEdit(grouped, 0x11));
    double v = 0;
    EXPECT_TRUE(TextToFloat(QStringLiteral("12,5"), &v));
    EXPECT_EQ(v, 12.5);
    QLocale::setDefault(saved);
    // This check assumes the restored default does not take ',' as its decimal point.
    EXPECT_FALSE(TextToFloat(QStringLiteral("12,5"), &v));
}

// Where '.' groups digits, a '.' followed by exactly three digits reads as grouping and is
// refused, while "1.5" and "1.2345" cannot be groupings and keep the decimal point. In English ','
// groups, so "1,5" is refused.
TEST_F(ValidateEditTest, TextThatReadsAsAGroupedNumberWhereDotGroupsIsRefused)
{
    struct Case {
        QLocale locale;
        const char *text;
        bool read;
        double value;
    };
    const QLocale german(QLocale::German, QLocale::Germany);
    const QLocale english(QLocale::English, QLocale::UnitedStates);
    const Case cases[] = {
        {german, "1.234", false, 0},        // 1234 to a German reader, never 1.234
        {german, "12.345.678", false, 0},
        {german, "-1.234", false, 0},
        {german, "1.234,5", false, 0},
        {german, "1.5", true, 1.5},         // no grouping: the decimal point is meant
        {german, "1.2345", true, 1.2345},
        {german, "1,5", true, 1.5},
        {german, "1234", true, 1234},
        {english, "1.234", true, 1.234},    // ',' groups here: '.' is the decimal point
        {english, "1,5", false, 0},
    };
    const QLocale saved;
    for (const Case &c : cases) {
        QLocale::setDefault(c.locale);
        double v = -1;
        EXPECT_EQ(TextToFloat(QLatin1String(c.text), &v), c.read) << c.text << " " << c.locale.name().toStdString();
        if (c.read) {
            EXPECT_EQ(v, c.value) << c.text;
        }
        boxes.Clear();
        TextEditField edit(QLatin1String(c.text));
        EXPECT_EQ(ValidateEdit(edit, kValidateFloat), c.read) << c.text;
        if (!c.read) {
            // Where '.' groups digits the box says what the text may mean
            // and how to type it.
            const QString plain = QStringLiteral("Invalid floating point number: ") + QLatin1String(c.text);
            // Only the German cases get the ambiguity explanation after the plain refusal; the
            // English refusal is the plain text alone.
            if (c.locale == german)
                EXPECT_TRUE(boxes.Last().text.startsWith(plain + QStringLiteral(" is ambiguous: '.' groups digits")))
                    << boxes.Last().text.toStdString();
            else
                EXPECT_EQ(boxes.Last().text, plain);
        }
    }
    QLocale::setDefault(german);
    boxes.Clear();
    TextEditField edit(QStringLiteral("1.234"));
    EXPECT_FALSE(ValidateEdit(edit, kValidateFloat));
    // Worked example: "1.234" under German rules may be 1234 or the English 1,234, and the box
    // offers both spellings without '.'.
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Invalid floating point number: 1.234 is ambiguous: '.' groups digits "
                                                "in this system's number format, so it may mean 1234 or 1,234. Type "
                                                "the number without '.': 1234 or 1,234."));
    QLocale::setDefault(saved);
}

// Leading blanks pass but trailing ones (including U+00A0) do not; nan and inf are refused;
// overflow (1e999) is refused while underflow (1e-999) passes. The long cases imply only the first
// 99 characters are looked at: 99 ones followed by junk pass, 98 ones then 'x' fail.
TEST(NumberChecks, IsValidFloat)
{
    const std::pair<QString, bool> cases[] = {
        {"1.5e3", true},
        {"1.5x", false},
        {" 1.5", true},
        {"1.5 ", false},
        {"-0.25", true},
        {"+7", true},
        {".5", true},
        {"5.", true},
        {"", false},
        {" ", false},
        {"-", false},
        {"1,5", false},
        {"nan", false},
        {"NaN", false},
        {"-nan(0x1)", false},
        {"inf", false},
        {"-Infinity", false},
        {"1e999", false},
        {"1e-999", true},
        {QString(99, QLatin1Char('1')) + QString(51, QLatin1Char('x')), true},
        {QString(99, QLatin1Char('1')) + QLatin1Char('.'), true},
        {QString(100, QLatin1Char('1')), true},
        {QString(98, QLatin1Char('1')) + QLatin1Char('x'), false},
        {QStringLiteral("1\u00a0"), false},
        {QString::fromUtf8("1٫5"), false},
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(IsValidFloat(text), valid) << text.toStdString();
}

// '.' stays the decimal point even while the default locale uses ','.
TEST(NumberChecks, IsValidFloatIgnoresTheNumericLocale)
{
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(IsValidFloat(QStringLiteral("2.5")));
    EXPECT_FALSE(IsValidFloat(QStringLiteral("2,5")));
    QLocale::setDefault(saved);
}

// The accepted range is exactly int32_t; hex, exponents, doubled signs and trailing blanks are
// refused.
TEST(NumberChecks, IsValidInteger)
{
    const std::pair<QString, bool> cases[] = {
        {"-42", true},  {"4.2", false}, {"", false},    {" 17", true},         {"17 ", false},
        {"+3", true},   {"0x1F", false}, {"--1", false}, {"2147483647", true},  {"2147483648", false},
        {"-2147483648", true}, {"-2147483649", false}, {"99999999999999999999", false}, {"1e3", false},
    };
    for (const auto &[text, valid] : cases)
        EXPECT_EQ(IsValidInteger(text), valid) << text.toStdString();
}

namespace {

// Takes a human year and 1-based month and stores them the std::tm way (years since 1900, months
// from 0); out-of-range fields are stored as given, for the callee to carry.
std::tm Calendar(int year, int month, int day, int hour, int minute, int second, int dst = 0)
{
    std::tm t{};
    t.tm_year = year - 1900;
    t.tm_mon = month - 1;
    t.tm_mday = day;
    t.tm_hour = hour;
    t.tm_min = minute;
    t.tm_sec = second;
    t.tm_isdst = dst;
    return t;
}

// Runs the check under a time zone, then restores the one before.
class TimeZone {
public:
    // had_ tells an unset TZ from a set one, so the destructor can unset it instead of leaving a
    // value behind.
    explicit TimeZone(const char *tz) : saved_(qgetenv("TZ")), had_(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        // The C library reads TZ again only through tzset, so without it the new zone would not
        // take effect.
        tzset();
    }
    ~TimeZone()
    {
        if (had_)
            qputenv("TZ", saved_);
        else
            qunsetenv("TZ");
        // Again needed so later conversions use the restored zone.
        tzset();
    }

private:
    QByteArray saved_;
    bool had_;
};

} // namespace

// The results match in every zone, so the calendar is taken as UTC and the daylight flag is
// ignored. Overflowing fields carry: month 13 of 2021 is 2022-01-01 (1640995200), and day 32 hour
// 24 of January is 2021-02-02 00:00 (1612224000). One second past INT32_MAX, or any time before
// 1970, gives -1.
TEST(CalendarToUtcSeconds, IsTheSameInEveryTimeZone)
{
    struct Case {
        std::tm t;
        int32_t seconds;
    };
    const Case cases[] = {
        {Calendar(1970, 1, 1, 0, 0, 0), 0},
        {Calendar(2000, 1, 1, 0, 0, 0), 946684800},
        {Calendar(2026, 12, 14, 12, 34, 56), 1797251696},
        {Calendar(2024, 2, 29, 23, 59, 59), 1709251199},
        {Calendar(2021, 7, 1, 12, 0, 0, 1), 1625140800}, // daylight flag ignored
        {Calendar(2021, 13, 1, 0, 0, 0), 1640995200},    // month 12 carries into 2022
        {Calendar(2021, 1, 32, 24, 0, 0), 1612224000},   // day and hour carry too
        {Calendar(2038, 1, 19, 3, 14, 7), INT32_MAX},
        {Calendar(2038, 1, 19, 3, 14, 8), -1},
        {Calendar(1969, 12, 31, 23, 59, 58), -1},
    };
    // Plain UTC, a zone with daylight saving, a half-hour offset and a southern-hemisphere
    // daylight rule.
    for (const char *tz : {"UTC0", "EST5EDT,M3.2.0,M11.1.0", "IST-5:30", "NZST-12NZDT,M9.5.0,M4.1.0/3"}) {
        TimeZone zone(tz);
        for (const Case &c : cases)
            EXPECT_EQ(CalendarToUtcSeconds(c.t), c.seconds) << tz << " year " << c.t.tm_year + 1900;
    }
}

TEST(ProgramVersion, TextAndPackedValueFromTheBuild)
{
    QString text;
    const int32_t packed = GetProgramVersion(&text);
    EXPECT_EQ(text, QStringLiteral("%1.%2.%3.%4")
                        .arg(VORTREL_VERSION_MAJOR)
                        .arg(VORTREL_VERSION_MINOR)
                        .arg(VORTREL_VERSION_RELEASE)
                        .arg(VORTREL_VERSION_BUILD));
    EXPECT_EQ(packed, PackProgramVersion(VORTREL_VERSION_MAJOR, VORTREL_VERSION_MINOR, VORTREL_VERSION_BUILD));
    // 3.9.0.12: 3 in the top byte, 9 in the next, 12 in the low 16 bits; the
    // release number is not packed.
    EXPECT_EQ(PackProgramVersion(3, 9, 12), 0x0309000C);
    EXPECT_EQ(PackProgramVersion(2, 3, 107), (2 << 24) | (3 << 16) | 107);
    // Each part is cut to its own field: minor 0x1FE keeps FE and build 0x1FFFF keeps FFFF, with
    // nothing spilling into the field above.
    EXPECT_EQ(static_cast<uint32_t>(PackProgramVersion(0x1FF, 0x1FE, 0x1FFFF)), 0xFFFEFFFFu);
}

TEST(SystemInfo, OperatingSystemAndScreen)
{
    // The text must hold " Version "; on 64-bit builds IsWow64 is expected to report true.
    EXPECT_TRUE(GetWindowsVersion().contains(QStringLiteral(" Version ")));
#if defined(__x86_64__) || defined(__aarch64__)
    EXPECT_TRUE(IsWow64());
#endif
    // Must run before the DPI, scale and screen-size globals are read; it fills them.
    InitScreenMetrics();
    EXPECT_GT(DpiX, 0);
    EXPECT_GT(DpiY, 0);
    // The scales are relative to 96 DPI, e.g. 144 DPI gives 1.5.
    EXPECT_DOUBLE_EQ(ScaleX, DpiX / 96.0);
    EXPECT_DOUBLE_EQ(ScaleY, DpiY / 96.0);
    EXPECT_GT(ScreenWidth, 0);
    EXPECT_GT(ScreenHeight, 0);
}
