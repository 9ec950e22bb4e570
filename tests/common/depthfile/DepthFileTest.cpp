// The depth/time file writer: each line format, the time comment, CR LF line
// ends, C-locale numbers under a comma-decimal locale, the sync of every
// record, and the refusal of hole names that would break the line structure.
#include "lib/common/DepthFile.h"
#include "platform/TimeZone.h"
#include "tests/support/TempDir.h"

#include <QProcess>
#include <clocale>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Runs a test body with the TZ rules given and restores them afterwards.
// 2001-09-09 01:46:40 UTC.
constexpr uint32_t kBillion = 1000000000u;

struct HeadCase {
    const char *name;
    QByteArray head;
    const char *expected;
};

} // namespace

TEST(DepthFileFormats, LineHeadsFollowTheirFormats)
{
    const HeadCase cases[] = {
        {"depth 12.5", depthfile::TimedRecordHead("DG", kBillion, 12.5), "DG 1000000000     12.50000 "},
        {"time 0", depthfile::TimedRecordHead("DG", 0, 1.0), "DG          0      1.00000 "},
        {"depth 0", depthfile::TimedRecordHead("PS", kBillion, 0.0), "PS 1000000000      0.00000 "},
        {"wide value", depthfile::TimedRecordHead("PE", kBillion, 1234567.25), "PE 1000000000 1234567.25000 "},
        {"negative", depthfile::TimedRecordHead("MD", kBillion, -0.12345678), "MD 1000000000     -0.12346 "},
        {"azimuth", depthfile::TimedRecordHead("AS", kBillion, 3.14159265), "AS 1000000000      3.14159 "},
        {"collar 0", depthfile::CollarRecordHead("WX", kBillion, 0.0), "WX 1000000000 0.00000 "},
        {"collar", depthfile::CollarRecordHead("WZ", kBillion, -1520.125), "WZ 1000000000 -1520.12500 "},
        {"clock back", depthfile::ClockOffsetHead(kBillion, -3600), "OS 1000000000 4294963696 "},
        {"clock ahead", depthfile::ClockOffsetHead(kBillion, 7), "OS 1000000000          7 "},
        {"stopwatch", depthfile::StopwatchHead(kBillion), ":SW 1000000000 "},
        {"serial", depthfile::SerialNumberLine("QX400123"), ":SN QX400123"},
        {"firmware", depthfile::FirmwareLine(7, 2.0415), ":FW r7 V2.042"},
        {"program version", depthfile::ProgramVersionLine(0x0102000Au, QStringLiteral("1.2.0.10")),
         ":PV 0102000A 1.2.0.10"},
        {"version text 8-bit", depthfile::ProgramVersionLine(0, QStringLiteral("Not Available \u00e9")),
         ":PV 00000000 Not Available \xe9"},
        {"time zone east", depthfile::TimeZoneLine(uint32_t(-3600)), ":TZ 4294963696"},
        {"daylight", depthfile::DaylightLine(true), ":DT 1"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(c.head, QByteArray(c.expected)) << c.name;
}

TEST(DepthFileFormats, TimeCommentGivesLocalAndUtcTimes)
{
    platform::ScopedTimeZone zone("CET-1"); // one hour east, no daylight saving
    EXPECT_EQ(depthfile::TimeComment(kBillion), QByteArray("(2001-09-09 02:46:40) (GMT 2001-09-09 01:46:40)"));
    EXPECT_EQ(depthfile::TimeComment(kBillion, "UTC"),
              QByteArray("(2001-09-09 02:46:40) (UTC 2001-09-09 01:46:40)"));
    EXPECT_EQ(depthfile::FormatFileTime(0, false), QByteArray("1970-01-01 00:00:00"));
}

TEST(DepthFileFormats, TimeZoneBiasIsSecondsWestOfStandardTime)
{
    uint32_t bias = 0;
    bool daylight = true;
    {
        platform::ScopedTimeZone zone("CET-1");
        depthfile::CurrentTimeZone(&bias, &daylight);
        EXPECT_EQ(bias, 4294963696u);
        EXPECT_FALSE(daylight);
    }
    {
        platform::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        depthfile::CurrentTimeZone(&bias, &daylight);
        EXPECT_EQ(bias, 4294963696u);
        EXPECT_TRUE(daylight);
    }
    {
        platform::ScopedTimeZone zone("AEST-10AEDT,M10.1.0,M4.1.0/3"); // southern hemisphere: daylight time in January
        depthfile::CurrentTimeZone(&bias, &daylight);
        EXPECT_EQ(bias, uint32_t(-36000));
        EXPECT_TRUE(daylight);
    }
    {
        platform::ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
        depthfile::CurrentTimeZone(&bias, &daylight);
        EXPECT_EQ(bias, 18000u);
    }
}

TEST(DepthFileFormats, CalibrationDumpIs41LinesOf80Bytes)
{
    uint8_t record[DEPTH_CALIBRATION_RECORD_SIZE];
    for (int i = 0; i < DEPTH_CALIBRATION_RECORD_SIZE; ++i)
        record[i] = uint8_t(i * 7 + 3);
    const QByteArray dump = depthfile::CalibrationLines(record);
    const QList<QByteArray> lines = dump.split('\n');
    ASSERT_EQ(lines.size(), 42); // 41 lines and the empty text after the last line end
    EXPECT_TRUE(lines.last().isEmpty());
    for (int n = 1; n <= 41; ++n) {
        const QByteArray &line = lines[n - 1];
        ASSERT_EQ(line.size(), 6 + 160 + 1) << n; // with its CR
        EXPECT_TRUE(line.endsWith('\r'));
        EXPECT_EQ(line.left(6), QByteArray(":CA") + QByteArray::number(n).rightJustified(2, '0') + ' ');
        const QByteArray bytes = QByteArray::fromHex(line.mid(6, 160));
        EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char *>(record) + (n - 1) * 80, 80)) << n;
        EXPECT_EQ(line.mid(6, 160), line.mid(6, 160).toLower());
    }
}

TEST(DepthFileWriter, RecordsAreAppendedWithCrLfAndTimeComment)
{
    platform::ScopedTimeZone zone("UTC0");
    TempDir dir;
    TDepthFile file;
    file.DepthFilePath = dir.file("A1.dth");
    ASSERT_FALSE(file.bCreateDepthFile());
    file.Write(depthfile::SerialNumberLine("QX400123"));
    file.EndPlainLine();
    file.Write(depthfile::StopwatchHead(kBillion));
    file.vEndDepthLine(kBillion);
    EXPECT_FALSE(file.bWriteHoleName(DepthTag::HoleName, QStringLiteral("B\u00f6hrung 7")));
    file.vCloseDepthFile();
    EXPECT_FALSE(file.WriteFailed());
    EXPECT_FALSE(file.bAppendRecord(depthfile::TimedRecordHead(DepthTag::DepthShot, kBillion + 5, 12.5), kBillion + 5));
    EXPECT_FALSE(file.IsOpen());

    EXPECT_EQ(ReadAll(file.DepthFilePath),
              QByteArray(":SN QX400123\r\n"
                         ":SW 1000000000 (2001-09-09 01:46:40) (GMT 2001-09-09 01:46:40)\r\n"
                         "HN B\xc3\xb6hrung 7\r\n"
                         "DG 1000000005     12.50000 (2001-09-09 01:46:45) (GMT 2001-09-09 01:46:45)\r\n"));
}

TEST(DepthFileWriter, NumbersStayInTheCLocaleUnderACommaDecimalLocale)
{
    TempDir dir;
    // A comma-decimal locale built for this test when the system has none.
    std::string localePath = dir.path().toStdString();
    const int built = QProcess::execute(QStringLiteral("localedef"),
                                        {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                         QStringLiteral("UTF-8"), dir.file(QStringLiteral("de_DE.UTF-8"))});
    const char *oldPath = std::getenv("LOCPATH");
    const std::string savedPath = oldPath ? oldPath : "";
    if (built == 0)
        setenv("LOCPATH", localePath.c_str(), 1);
    const char *set = std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
    if (!set) {
        if (oldPath)
            setenv("LOCPATH", savedPath.c_str(), 1);
        else
            unsetenv("LOCPATH");
        GTEST_SKIP() << "no comma-decimal locale available";
    }
    char probe[32];
    std::snprintf(probe, sizeof probe, "%.1f", 12.5);
    EXPECT_STREQ(probe, "12,5"); // the locale really uses a comma

    TDepthFile file;
    file.DepthFilePath = dir.file("C.dth");
    const bool failed = file.bAppendRecord(depthfile::TimedRecordHead(DepthTag::DepthShot, kBillion, 12.5), kBillion);
    const QByteArray firmware = depthfile::FirmwareLine(4, 1.25);
    const QByteArray collar = depthfile::CollarRecordHead(DepthTag::Easting, kBillion, 1000.5);

    std::setlocale(LC_NUMERIC, "C");
    if (oldPath)
        setenv("LOCPATH", savedPath.c_str(), 1);
    else
        unsetenv("LOCPATH");

    EXPECT_FALSE(failed);
    EXPECT_TRUE(ReadAll(file.DepthFilePath).startsWith("DG 1000000000     12.50000 ("));
    EXPECT_EQ(firmware, QByteArray(":FW r4 V1.250"));
    EXPECT_EQ(collar, QByteArray("WX 1000000000 1000.50000 "));
}

TEST(DepthFileWriter, EveryRecordIsOnDiskWhenTheCallReturns)
{
    TempDir dir;
    TDepthFile file;
    file.DepthFilePath = dir.file("S.dth");
    // Each sync must see the whole record already written, ending with its line end.
    QList<QByteArray> seenAtSync;
    file.SyncFile = [&](int fd) {
        seenAtSync.append(ReadAll(file.DepthFilePath));
        return ::fsync(fd);
    };
    ASSERT_FALSE(file.bCreateDepthFile());
    file.Write(depthfile::TimeZoneLine(0));
    file.EndPlainLine();
    file.vCloseDepthFile();
    ASSERT_EQ(seenAtSync.size(), 1);
    EXPECT_EQ(seenAtSync[0], QByteArray(":TZ 0\r\n"));

    for (int i = 1; i <= 3; ++i) {
        const qsizetype before = ReadAll(file.DepthFilePath).size();
        ASSERT_FALSE(file.bAppendRecord(depthfile::TimedRecordHead(DepthTag::DepthShot, kBillion + 5 * i, i), kBillion));
        ASSERT_EQ(seenAtSync.size(), 1 + i);
        const QByteArray atSync = seenAtSync.last();
        EXPECT_GT(atSync.size(), before);
        EXPECT_TRUE(atSync.endsWith("\r\n"));
        EXPECT_EQ(atSync, ReadAll(file.DepthFilePath)); // nothing written after the sync
    }
    EXPECT_EQ(ReadAll(file.DepthFilePath).count("\r\n"), 4);
}

TEST(DepthFileWriter, RefusesHoleNamesThatWouldInjectRecords)
{
    TempDir dir;
    TDepthFile file;
    file.DepthFilePath = dir.file("H.dth");
    ASSERT_FALSE(file.bCreateDepthFile());
    const QString bad[] = {QStringLiteral("A1\r\nDG 1000000000 5.0"), QStringLiteral("A1\nNN B"),
                           QStringLiteral("Tab\tName"), QStringLiteral("Del\x7f"), QStringLiteral("Sep\u2028x"),
                           QStringLiteral("   ")};
    for (const QString &name : bad) {
        QString error;
        EXPECT_TRUE(file.bWriteHoleName(DepthTag::NewHoleName, name, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    file.vCloseDepthFile();
    EXPECT_TRUE(ReadAll(file.DepthFilePath).isEmpty());
}

TEST(DepthFileWriter, OpenFailureIsReportedAndWritesNothing)
{
    TempDir dir;
    TDepthFile file;
    file.DepthFilePath = dir.file("missing-folder/X.dth");
    EXPECT_TRUE(file.bOpenDepthFile());
    EXPECT_FALSE(file.IsOpen());
    EXPECT_TRUE(file.bAppendRecord(depthfile::TimedRecordHead("DG", kBillion, 1.0), kBillion));

    // A read-only file cannot be appended to; it keeps its bytes.
    file.DepthFilePath = dir.file("ro.dth");
    dir.write(QStringLiteral("ro.dth"), "HN A\r\n");
    ::chmod(QFile::encodeName(file.DepthFilePath).constData(), 0444);
    if (::geteuid() != 0) {
        EXPECT_TRUE(file.bAppendRecord(depthfile::TimedRecordHead("DG", kBillion, 1.0), kBillion));
        EXPECT_EQ(ReadAll(file.DepthFilePath), QByteArray("HN A\r\n"));
    }
}
