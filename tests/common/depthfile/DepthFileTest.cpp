// The depth/time file writer: each line format, the time comment, CR LF line
// ends, C-locale numbers under a comma-decimal locale, the sync of every
// record, append and replace semantics, and the refusal of hole names that
// would break the line structure.
#include "lib/common/DepthFile.h"
#include "platform/TimeZone.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QProcess>
#include <clocale>
#include <cstring>
#include <cstdlib>
#include <ctime>
#include <gtest/gtest.h>
#include <sys/stat.h>

using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// 2001-09-09 01:46:40 UTC.
constexpr uint32_t kBillion = 1000000000u;

// One table row: the name labels a failure, head holds the bytes a formatter returned, and
// expected holds the exact text they must equal, trailing space included.
struct HeadCase {
    const char *name;
    QByteArray head;
    const char *expected;
};

// The numeric conventions of a German desktop (decimal comma) for one scope,
// built into a temporary folder when the system has no such locale.
class ScopedCommaLocale {
public:
    // dir_ is constructed before this body runs, so localedef can write into it; only a failed
    // setlocale on the system name leads to building a locale.
    ScopedCommaLocale()
    {
        // LOCPATH is saved rather than simply overwritten, so the destructor can restore the
        // earlier value or remove a variable that did not exist.
        const char *oldPath = std::getenv("LOCPATH");
        hadPath_ = oldPath != nullptr;
        if (hadPath_)
            savedPath_ = oldPath;
        if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) {
            // localedef compiles the de_DE definition with the UTF-8 charset into the folder; a
            // nonzero exit code leaves the locale unset and the probe below false.
            const int built = QProcess::execute(QStringLiteral("localedef"),
                                                {QStringLiteral("-i"), QStringLiteral("de_DE"), QStringLiteral("-f"),
                                                 QStringLiteral("UTF-8"), dir_.file(QStringLiteral("de_DE.UTF-8"))});
            if (built == 0) {
                // Pointing LOCPATH at the folder lets the retried setlocale find the freshly built
                // locale.
                setenv("LOCPATH", dir_.path().toLocal8Bit().constData(), 1);
                std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
            }
        }
        // The probe checks printf's real output rather than setlocale's return, so Active() is
        // true only when 12.5 actually prints as "12,5".
        char probe[32];
        std::snprintf(probe, sizeof probe, "%.1f", 12.5);
        active_ = std::strcmp(probe, "12,5") == 0;
    }
    // This body runs before dir_ is destroyed, so LOCPATH no longer names the folder once it is
    // deleted. LC_NUMERIC goes back to "C", not to the locale in force before.
    ~ScopedCommaLocale()
    {
        std::setlocale(LC_NUMERIC, "C");
        if (hadPath_)
            setenv("LOCPATH", savedPath_.c_str(), 1);
        else
            unsetenv("LOCPATH");
    }
    // Copying is deleted because each copy's destructor would reset the locale and LOCPATH again.
    ScopedCommaLocale(const ScopedCommaLocale &) = delete;
    ScopedCommaLocale &operator=(const ScopedCommaLocale &) = delete;
    // True when printf really writes a decimal comma now.
    bool Active() const { return active_; }

private:
    TempDir dir_;
    std::string savedPath_;
    bool hadPath_ = false;
    bool active_ = false;
};

// The heads are formatted on each call, so calling this again under the comma locale tests
// formatting done in that locale. Timed heads right-align the time in 10 columns and the value in
// 12 with five decimals, so 12.5 becomes "    12.50000". The value 1234567.25 needs 13 columns and
// widens the field, and -0.12345678 rounds to -0.12346. Collar heads print the value unpadded.
// Negative offsets and biases appear as unsigned 32-bit values: -3600 gives 4294967296 - 3600 =
// 4294963696.
std::vector<HeadCase> HeadCases()
{
    return {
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
        {"no daylight", depthfile::DaylightLine(false), ":DT 0"},
        {"time zone west", depthfile::TimeZoneLine(18000), ":TZ 18000"},
        {"toolface offset", depthfile::TimedRecordHead("TV", kBillion, 0.0), "TV 1000000000      0.00000 "},
        {"sight", depthfile::TimedRecordHead("TS", kBillion, 4.71238898), "TS 1000000000      4.71239 "},
        {"latest time", depthfile::TimedRecordHead("DG", 4294967295u, 1.0), "DG 4294967295      1.00000 "},
        {"serial short", depthfile::SerialNumberLine("QX4"), ":SN QX4"},
    };
}

} // namespace

TEST(DepthFileFormats, LineHeadsFollowTheirFormatsInEveryLocale)
{
    // This first pass runs in whatever numeric locale the process started with, and its results
    // count even when the second pass is skipped.
    for (const HeadCase &c : HeadCases())
        EXPECT_EQ(c.head, QByteArray(c.expected)) << c.name;

    // Numbers stay in the C locale on a desktop that writes 12,5.
    const ScopedCommaLocale comma;
    // The skip comes only after the first pass, so a system without a comma locale still checks
    // the plain formats.
    if (!comma.Active())
        GTEST_SKIP() << "no comma-decimal locale available";
    for (const HeadCase &c : HeadCases())
        EXPECT_EQ(c.head, QByteArray(c.expected)) << "comma locale: " << c.name;
}

TEST(DepthFileFormats, TimeCommentGivesLocalAndUtcTimes)
{
    // In a POSIX TZ string the offset counts hours west, so "-1" puts local time one hour ahead of
    // UTC: 01:46:40 UTC shows as 02:46:40.
    platform::ScopedTimeZone zone("CET-1"); // one hour east, no daylight saving
    EXPECT_EQ(depthfile::TimeComment(kBillion), QByteArray("(2001-09-09 02:46:40) (GMT 2001-09-09 01:46:40)"));
    // The second argument replaces the default "GMT" label of the UTC part.
    EXPECT_EQ(depthfile::TimeComment(kBillion, "UTC"),
              QByteArray("(2001-09-09 02:46:40) (UTC 2001-09-09 01:46:40)"));
    // With false the time is formatted in UTC, so 0 gives the epoch itself despite the zone set
    // above.
    EXPECT_EQ(depthfile::FormatFileTime(0, false), QByteArray("1970-01-01 00:00:00"));
    // The largest 32-bit value still formats, so times are read as unsigned values well past 2038.
    EXPECT_EQ(depthfile::FormatFileTime(4294967295u, false), QByteArray("2106-02-07 06:28:15"));
    {
        // Local time follows the zone's daylight saving rules of the record's own date.
        platform::ScopedTimeZone summer("CET-1CEST,M3.5.0,M10.5.0/3");
        // 9 September lies between the last Sunday of March and the last Sunday of October, so
        // CEST applies and local time runs two hours ahead.
        EXPECT_EQ(depthfile::TimeComment(kBillion), QByteArray("(2001-09-09 03:46:40) (GMT 2001-09-09 01:46:40)"));
        // 1008000000 falls in December, outside the summer rule, so local time with true is UTC
        // plus one hour only.
        EXPECT_EQ(depthfile::FormatFileTime(1008000000u, true), QByteArray("2001-12-10 17:00:00"));
    }
}

TEST(DepthFileFormats, TimeZoneBiasIsSecondsWestOfStandardTime)
{
    uint32_t bias = 0;
    bool daylight = true;
    {
        platform::ScopedTimeZone zone("CET-1");
        // The bias is the standard-time offset in seconds west, stored as uint32_t, so zones east
        // of UTC wrap: one hour east is -3600, read back as 4294963696.
        depthfile::CurrentTimeZone(&bias, &daylight);
        EXPECT_EQ(bias, 4294963696u);
        EXPECT_FALSE(daylight);
    }
    {
        platform::ScopedTimeZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
        // These checks must hold on any run date, so the bias stays the standard-time value and
        // the flag reports that the zone has a daylight rule.
        depthfile::CurrentTimeZone(&bias, &daylight);
        EXPECT_EQ(bias, 4294963696u);
        EXPECT_TRUE(daylight);
    }
    {
        platform::ScopedTimeZone zone("AEST-10AEDT,M10.1.0,M4.1.0/3"); // southern hemisphere: daylight time in January
        depthfile::CurrentTimeZone(&bias, &daylight);
        // Ten hours east gives -36000 seconds, wrapped to 2^32 - 36000.
        EXPECT_EQ(bias, uint32_t(-36000));
        EXPECT_TRUE(daylight);
    }
    {
        platform::ScopedTimeZone zone("EST5EDT,M3.2.0,M11.1.0");
        depthfile::CurrentTimeZone(&bias, &daylight);
        // Five hours west gives 5 * 3600 = 18000 with no wrap; the daylight flag is not checked
        // here.
        EXPECT_EQ(bias, 18000u);
    }
}

TEST(DepthFileFormats, CalibrationDumpIs41LinesOf80BytesThatReadBack)
{
    CALIBRATION_RECORD_TYPE calibration;
    auto *record = reinterpret_cast<uint8_t *>(&calibration);
    for (int i = 0; i < CALIBRATION_RECORD_SIZE; ++i)
        record[i] = uint8_t(i * 7 + 3);
    const QByteArray dump = depthfile::CalibrationLines(calibration);
    const QList<QByteArray> lines = dump.split('\n');
    ASSERT_EQ(lines.size(), 42); // 41 lines and the empty text after the last line end
    EXPECT_TRUE(lines.last().isEmpty());
    for (int n = 1; n <= 41; ++n) {
        const QByteArray &line = lines[n - 1];
        // The length is six bytes of ":CAnn " prefix plus 160 hex digits for 80 bytes.
        ASSERT_EQ(line.size(), 6 + 160 + 1) << n; // with its CR
        EXPECT_TRUE(line.endsWith('\r'));
        // The line numbers run from 01 to 41, padded to two digits.
        EXPECT_EQ(line.left(6), QByteArray(":CA") + QByteArray::number(n).rightJustified(2, '0') + ' ');
        const QByteArray bytes = QByteArray::fromHex(line.mid(6, 160));
        EXPECT_EQ(bytes, QByteArray(reinterpret_cast<const char *>(record) + (n - 1) * 80, 80)) << n;
        // The hex digits must be lower case.
        EXPECT_EQ(line.mid(6, 160), line.mid(6, 160).toLower());
    }
    EXPECT_TRUE(lines[40].startsWith(":CA41 " + QByteArray(reinterpret_cast<const char *>(record) + 3200, 80).toHex()));

    // The processing program's chunk reader rebuilds the record from the lines.
    CALIBRATION_RECORD_TYPE back;
    // The target starts zeroed, so matching bytes afterwards can only have come from the lines.
    FillCalibration(back, 0);
    CalibrationChunkSet chunks;
    for (int n = 0; n < 41; ++n)
        chunks.Add(ReadCalibrationChunk(lines[n].chopped(1), back));
    // Complete must report that all 41 chunks arrived.
    EXPECT_TRUE(chunks.Complete());
    EXPECT_EQ(CalibrationBytes(back), CalibrationBytes(calibration));
}

TEST(DepthFileWriter, SurveyFileGrowsByClosedAppendsAcrossRestarts)
{
    platform::ScopedTimeZone zone("CET-1"); // one hour east: the GMT hour is one less
    TempDir dir;
    const QString path = dir.file("A1.dth");
    {
        // Methods with a b prefix return false on success and true on failure, as these assertions
        // and the missing-folder cases show.
        TDepthFile file;
        file.DepthFilePath = path;
        ASSERT_FALSE(file.bCreateDepthFile());
        file.Write(depthfile::SerialNumberLine("QX400123"));
        // EndPlainLine ends a line with CR LF only. vEndDepthLine takes the record's time and adds
        // its time comment before the CR LF.
        file.EndPlainLine();
        file.Write(depthfile::TimedRecordHead(DepthTag::ToolfaceOffsetPrimary, 0, 0.0));
        file.vEndDepthLine(0);
        file.vCloseDepthFile();
        EXPECT_FALSE(file.WriteFailed());
        // The close resets IsOpen, so the appends that follow must open the file themselves.
        EXPECT_FALSE(file.IsOpen());

        // bAppendRecord opens the file, writes the head with the time comment of its second
        // argument, and closes again within one call.
        ASSERT_FALSE(file.bAppendRecord(depthfile::StopwatchHead(kBillion), kBillion));
        ASSERT_FALSE(file.bOpenDepthFile());
        // The hole name is written as UTF-8, unlike the 8-bit text of a program version line, and
        // its line gets no time comment.
        EXPECT_FALSE(file.bWriteHoleName(DepthTag::HoleName, QStringLiteral("B\u00f6hrung 7")));
        file.vCloseDepthFile();
        // The collar's lines share one open.
        ASSERT_FALSE(file.bAppendRecords({{depthfile::CollarRecordHead(DepthTag::Easting, kBillion + 1, 0.0), kBillion + 1},
                                          {depthfile::TimedRecordHead(DepthTag::Declination, kBillion, 0.1), kBillion}}));
        // Lines land in call order, not time order: the collar at kBillion + 1 precedes the
        // declination at kBillion in the file.
        ASSERT_FALSE(file.bAppendRecord(depthfile::TimedRecordHead(DepthTag::DepthShot, kBillion + 5, 12.5), kBillion + 5));
        EXPECT_FALSE(file.IsOpen());
    }
    // The program restarted: a new writer for the same path appends.
    TDepthFile resumed;
    resumed.DepthFilePath = path;
    // bAppendRecord adds to the bytes already on disk, so no create is needed after a restart.
    ASSERT_FALSE(resumed.bAppendRecord(depthfile::ClockOffsetHead(kBillion + 7, -3600), kBillion + 7));

    // Every line ends in CR LF, and each time comment shows local time one hour ahead of its GMT
    // part.
    EXPECT_EQ(ReadAll(path),
              QByteArray(":SN QX400123\r\n"
                         "TV          0      0.00000 (1970-01-01 01:00:00) (GMT 1970-01-01 00:00:00)\r\n"
                         ":SW 1000000000 (2001-09-09 02:46:40) (GMT 2001-09-09 01:46:40)\r\n"
                         "HN B\xc3\xb6hrung 7\r\n"
                         "WX 1000000001 0.00000 (2001-09-09 02:46:41) (GMT 2001-09-09 01:46:41)\r\n"
                         "MD 1000000000      0.10000 (2001-09-09 02:46:40) (GMT 2001-09-09 01:46:40)\r\n"
                         "DG 1000000005     12.50000 (2001-09-09 02:46:45) (GMT 2001-09-09 01:46:45)\r\n"
                         "OS 1000000007 4294963696 (2001-09-09 02:46:47) (GMT 2001-09-09 01:46:47)\r\n"));
}

TEST(DepthFileWriter, ANewFileReplacesTheOldOneOnlyWhenWrittenWhole)
{
    TempDir dir;
    const QString path = dir.file("R.dth");
    // The old file's two lines must survive the failed attempt below.
    dir.write(QStringLiteral("R.dth"), "HN Old\r\nDG 1000000000      1.00000 N/A\r\n");
    TDepthFile file;
    file.DepthFilePath = path;

    // The calibration record is missing: the header fails and the old survey stays.
    ASSERT_FALSE(file.bCreateDepthFile());
    file.Write(depthfile::SerialNumberLine("QX400123"));
    file.EndPlainLine();
    EXPECT_EQ(ReadAll(path), QByteArray("HN Old\r\nDG 1000000000      1.00000 N/A\r\n")); // nothing shows before the close
    // A null record makes the dump fail; the close then reports WriteFailed and leaves the old
    // file in place.
    file.vWriteCalibrationDump(nullptr);
    file.vCloseDepthFile();
    EXPECT_TRUE(file.WriteFailed());
    EXPECT_EQ(ReadAll(path), QByteArray("HN Old\r\nDG 1000000000      1.00000 N/A\r\n"));

    CALIBRATION_RECORD_TYPE calibration;
    FillCalibration(calibration, 0xAB);
    // A new create clears the failure flag left by the previous attempt.
    ASSERT_FALSE(file.bCreateDepthFile());
    EXPECT_FALSE(file.WriteFailed());
    file.Write(depthfile::SerialNumberLine("QX400123"));
    file.EndPlainLine();
    file.vWriteCalibrationDump(&calibration);
    file.vCloseDepthFile();
    EXPECT_FALSE(file.WriteFailed());
    const QByteArray written = ReadAll(path);
    EXPECT_TRUE(written.startsWith(":SN QX400123\r\n:CA01 abababab"));
    // The 42 line ends are the serial line plus 41 calibration lines.
    EXPECT_EQ(written.count('\n'), 42);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{QStringLiteral("R.dth")}); // no temporary left

    // A folder that does not exist: the start fails at once.
    file.DepthFilePath = dir.file("missing-folder/N.dth");
    // The call returns true at once when the folder is missing, and leaves nothing open.
    EXPECT_TRUE(file.bCreateDepthFile());
    EXPECT_FALSE(file.IsOpen());
}

TEST(DepthFileWriter, EveryRecordIsOnDiskWhenTheCallReturns)
{
    TempDir dir;
    TDepthFile file;
    file.DepthFilePath = dir.file("S.dth");
    // Each sync must see the whole record already written, ending with its line end.
    QList<QByteArray> seenAtSync;
    // SyncFile receives the descriptor to sync. This hook records the file's content at that
    // moment and then does the real fsync.
    file.SyncFile = [&](int fd) {
        seenAtSync.append(ReadAll(file.DepthFilePath));
        return ::fsync(fd);
    };
    // seenAtSync stays empty through this create and close, as the size check after the first
    // append shows.
    ASSERT_FALSE(file.bCreateDepthFile());
    file.Write(depthfile::TimeZoneLine(0));
    file.EndPlainLine();
    file.vCloseDepthFile();
    EXPECT_EQ(ReadAll(file.DepthFilePath), QByteArray(":TZ 0\r\n"));

    for (int i = 1; i <= 3; ++i) {
        const qsizetype before = ReadAll(file.DepthFilePath).size();
        // The value i converts to a double. The head time grows by 5 each round, while every time
        // comment uses kBillion.
        ASSERT_FALSE(file.bAppendRecord(depthfile::TimedRecordHead(DepthTag::DepthShot, kBillion + 5 * i, i), kBillion));
        ASSERT_EQ(seenAtSync.size(), i);
        const QByteArray atSync = seenAtSync.last();
        // The record must already be complete on disk when the sync runs.
        EXPECT_GT(atSync.size(), before);
        EXPECT_TRUE(atSync.endsWith("\r\n"));
        EXPECT_EQ(atSync, ReadAll(file.DepthFilePath)); // nothing written after the sync
    }
    // The four lines are the time zone line and the three appended records.
    EXPECT_EQ(ReadAll(file.DepthFilePath).count("\r\n"), 4);
}

TEST(DepthFileWriter, AFailedWriteEndsTheEventAndIsReported)
{
    TempDir dir;
    TDepthFile file;
    file.DepthFilePath = dir.file("F.dth");
    int syncs = 0;
    // A return of -1 from the hook counts as a failed sync; later calls return 0.
    file.SyncFile = [&](int) { return ++syncs == 1 ? -1 : 0; }; // the first line does not reach the disk
    // bAppendRecords returns true once one line fails to sync.
    EXPECT_TRUE(file.bAppendRecords({{depthfile::CollarRecordHead(DepthTag::Easting, kBillion, 1.0), kBillion},
                                     {depthfile::CollarRecordHead(DepthTag::Northing, kBillion, 2.0), kBillion}}));
    // A single sync means the second record was never attempted.
    EXPECT_EQ(syncs, 1);
    EXPECT_FALSE(ReadAll(file.DepthFilePath).contains("WY"));
    // The next event starts afresh.
    EXPECT_FALSE(file.bAppendRecord(depthfile::TimedRecordHead(DepthTag::DepthShot, kBillion, 3.0), kBillion));
    // The failure flag belongs to the event and is cleared by the next append.
    EXPECT_FALSE(file.WriteFailed());
}

TEST(DepthFileWriter, RefusesHoleNamesThatWouldInjectRecords)
{
    TempDir dir;
    TDepthFile file;
    file.DepthFilePath = dir.file("H.dth");
    ASSERT_FALSE(file.bCreateDepthFile());
    // Each name holds a line break, a tab, DEL or a Unicode line separator, or consists only of
    // spaces.
    const QString bad[] = {QStringLiteral("A1\r\nDG 1000000000 5.0"), QStringLiteral("A1\nNN B"),
                           QStringLiteral("Tab\tName"), QStringLiteral("Del\x7f"), QStringLiteral("Sep\u2028x"),
                           QStringLiteral("   ")};
    for (const QString &name : bad) {
        QString error;
        // A refused name returns true and fills the error text instead of writing.
        EXPECT_TRUE(file.bWriteHoleName(DepthTag::NewHoleName, name, &error)) << name.toStdString();
        EXPECT_FALSE(error.isEmpty());
    }
    file.vCloseDepthFile();
    // The created file stays empty: no refused name wrote anything, and the close adds nothing.
    EXPECT_TRUE(ReadAll(file.DepthFilePath).isEmpty());
}

TEST(DepthFileWriter, OpenFailureIsReportedAndWritesNothing)
{
    TempDir dir;
    TDepthFile file;
    file.DepthFilePath = dir.file("missing-folder/X.dth");
    // With the folder missing, the open returns true and no file is left open.
    EXPECT_TRUE(file.bOpenDepthFile());
    EXPECT_FALSE(file.IsOpen());
    // An append to the same path fails as well.
    EXPECT_TRUE(file.bAppendRecord(depthfile::TimedRecordHead("DG", kBillion, 1.0), kBillion));

    // A read-only file cannot be appended to; it keeps its bytes.
    file.DepthFilePath = dir.file("ro.dth");
    dir.write(QStringLiteral("ro.dth"), "HN A\r\n");
    ::chmod(QFile::encodeName(file.DepthFilePath).constData(), 0444);
    // Root ignores file permissions, so the check runs only for other users.
    if (::geteuid() != 0) {
        EXPECT_TRUE(file.bAppendRecord(depthfile::TimedRecordHead("DG", kBillion, 1.0), kBillion));
        EXPECT_EQ(ReadAll(file.DepthFilePath), QByteArray("HN A\r\n"));
    }
}
