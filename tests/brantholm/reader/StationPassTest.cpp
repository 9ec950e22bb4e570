// Opening hand-made surveys of every generation: stations, intervals, raw
// store and the time-matching rules.
#include "ReaderHarness.h"
#include "brantholm/core/data/StationType.h"
#include "support/ScopedLocale.h"

#include <gtest/gtest.h>

using namespace reader_test;

namespace {
struct GenerationCase {
    int generation;
    int rateCode;
    int revision;
};

class StationPassByGeneration : public ::testing::TestWithParam<GenerationCase> {};

// Expected raw averages of the builder's readings.
void ExpectRawAverages(const ResultType &s, int generation, const Readings &r)
{
    for (int a = 0; a < 3; ++a) {
        if (generation == 101) {
            EXPECT_DOUBLE_EQ(s.RawAverage[a], r.accel[a] * 3.0517578125e-7 - 0.06);
            EXPECT_DOUBLE_EQ(s.RawAverage[3 + a],
                             ((r.mag[a] + 500000) * 3.0517578125e-7 - 0.06) * 2.4563224359046977542 - 3.658536585);
        } else {
            const double accel = generation == 102 ? 2.98023223876953108e-7 : 1.96695329634621910e-7;
            EXPECT_DOUBLE_EQ(s.RawAverage[a], r.accel[a] * accel);
            EXPECT_DOUBLE_EQ(s.RawAverage[3 + a], r.mag[a] * 5.035400390625e-5);
        }
    }
    EXPECT_DOUBLE_EQ(s.RawAverage[6], r.temperature * (generation == 101 ? 0.003515625 : 0.0008056640625));
    EXPECT_DOUBLE_EQ(s.BatteryVoltage, r.battery * (generation == 101 ? 0.010546875 : 0.0088623046875));
}
} // namespace

TEST_P(StationPassByGeneration, StationsMatchTheirRecordsExactly)
{
    const GenerationCase c = GetParam();
    ReaderHarness h;
    SurveyBuilder data(c.generation, c.rateCode);
    data.AddRecords(kStart, kStart + 60);
    DepthBuilder depth;
    depth.Line(StandardHeader(c.revision))
        .Hole("North", true)
        .Station(kStart + 10, 0.0)
        .Timed("AU", kStart + 12, 1.25) // manual azimuth: a station without data
        .Station(kStart + 21, 10.5)     // one second after its record
        .Station(kStart + 40, 20.25);
    ASSERT_EQ(h.Open(depth.Text(), data.Data()), 0) << h.Boxes().join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(h.reader->InstrumentType, c.generation);
    EXPECT_EQ(h.reader->SamplingRate, data.SamplingRate());

    ASSERT_EQ(h.stations.Count(), 4);
    const uint32_t times[4] = {kStart + 10, kStart + 12, kStart + 21, kStart + 40};
    const double depths[4] = {0.0, RESULT_NO_DEPTH, 10.5, 20.25};
    const int shots[4] = {2, 2, 4, 8}; // records 0..12 every 5 s
    for (int i = 0; i < 4; ++i) {
        const ResultType &s = h.stations.At(i);
        EXPECT_EQ(s.Time, times[i]) << i;
        EXPECT_EQ(s.Depth, depths[i]) << i;
        EXPECT_EQ(s.ShotIndex, shots[i]) << i;
        EXPECT_EQ(s.StationNumber, i);
        if (i != 1)
            ExpectRawAverages(s, c.generation, data.readings);
    }
    EXPECT_EQ(h.stations.At(1).StationType, TARGET_KNOWN_AZIMUTH);
    EXPECT_DOUBLE_EQ(h.stations.At(1).ReferenceAngle, 1.25);
    EXPECT_EQ(h.stations.At(1).BatteryVoltage, RESULT_NO_DEPTH);
    EXPECT_EQ(h.stations.At(2).StationType, TARGET_DEPTH_SHOT);

    // Intervals join the stations with data; the manual azimuth takes no part.
    ASSERT_EQ(h.intervals.Count(), 3);
    EXPECT_EQ(h.intervals.At(0).StartStation, 0);
    EXPECT_EQ(h.intervals.At(0).EndStation, 2);
    EXPECT_EQ(h.intervals.At(1).EndStation, 3);
    EXPECT_EQ(h.intervals.At(2).EndStation, UNSET_INDEX);

    const GYRO_HOLE_INFO_TYPE &hole = h.holes.At(0);
    EXPECT_EQ(hole.HoleName, QStringLiteral("North"));
    EXPECT_EQ(hole.FirstStationIndex, 0);
    EXPECT_EQ(hole.LastStationIndex, 3);
    EXPECT_EQ(hole.FirstIntervalIndex, 0);
    EXPECT_EQ(hole.LastIntervalIndex, 2);
    EXPECT_EQ(h.hooks.processed, std::vector<int>{0});
    EXPECT_TRUE(h.process.exitCodes.empty());
}

INSTANTIATE_TEST_SUITE_P(Generations, StationPassByGeneration,
                         ::testing::Values(GenerationCase{101, 0, 4}, GenerationCase{102, 0, 7},
                                           GenerationCase{103, 4, 8}, GenerationCase{104, 1, 8}),
                         [](const ::testing::TestParamInfo<GenerationCase> &param) {
                             return "Type" + std::to_string(param.param.generation);
                         });

TEST(StationPass, GapDropsTheRequestAndEarlyRecordsAreStored)
{
    // The report's depth as the user writes it: a decimal comma in German.
    const struct {
        QLocale locale;
        const char *depth;
    } locales[] = {{QLocale::c(), "2.00"}, {QLocale(QLocale::German, QLocale::Germany), "2,00"}};
    for (const auto &user : locales) {
        for (int generation : {101, 102}) {
            const testing_support::ScopedLocale scope(user.locale);
            ReaderHarness h;
            h.reader->Options.QuietMode = false;
            SurveyBuilder data(generation);
            data.AddRecords(kStart, kStart + 20);
            data.AddRecords(kStart + 40, kStart + 60); // the tool was off for 20 s
            DepthBuilder depth;
            depth.Line(StandardHeader(generation == 101 ? 4 : 7))
                .Hole("H1", true)
                .Station(kStart + 5, 1)
                .Station(kStart + 30, 2) // in the gap
                .Station(kStart + 45, 3);
            ASSERT_EQ(h.Open(depth.Text(), data.Data()), 0) << generation;
            ASSERT_EQ(h.stations.Count(), 2);
            EXPECT_EQ(h.stations.At(1).Depth, 3);
            // The record that overtook the request is not read again.
            EXPECT_EQ(h.stations.At(1).ShotIndex, 6);
            EXPECT_TRUE(h.BoxStartsWith(QStringLiteral("Found a gap in the data file. Looking for data at depth ") +
                                        QLatin1String(user.depth)))
                << user.depth;
            EXPECT_TRUE(h.Boxes().contains(QStringLiteral("Abort processing?")));
        }
    }
}

TEST(StationPass, BadR4TimeStampBeforeTheFirstMatchKeepsTheStation)
{
    ReaderHarness h;
    SurveyBuilder data(101);
    data.AddRecord(kStart);
    data.AddRecord(kStart + 5, 0xFF, true); // bad stamp before the hole's first match
    data.AddRecords(kStart + 10, kStart + 30);
    DepthBuilder depth;
    depth.Line(StandardHeader(4)).Hole("H1", true).Station(kStart + 10, 5).Station(kStart + 20, 6);
    ASSERT_EQ(h.Open(depth.Text(), data.Data()), 0);
    ASSERT_EQ(h.stations.Count(), 2);
    EXPECT_EQ(h.stations.At(0).Time, kStart + 10);
    EXPECT_EQ(h.stations.At(0).ShotIndex, 2); // the bad record is stored, zeroed
    EXPECT_EQ(h.reader->BadGyroBefore, 1);
    EXPECT_FALSE(h.stations.At(0).StationType & STATION_BAD_GYRO);
}

TEST(StationPass, BadR4TimeStampAfterTheFirstMatchIsSkipped)
{
    ReaderHarness h;
    SurveyBuilder data(101);
    data.AddRecords(kStart, kStart + 5);
    data.AddRecord(kStart + 10, 0xFF, true);
    data.AddRecords(kStart + 15, kStart + 20);
    DepthBuilder depth;
    depth.Line(StandardHeader(4)).Hole("H1", true).Station(kStart + 5, 5).Station(kStart + 20, 6);
    ASSERT_EQ(h.Open(depth.Text(), data.Data()), 0);
    ASSERT_EQ(h.stations.Count(), 2);
    EXPECT_TRUE(h.stations.At(1).StationType & STATION_BAD_GYRO);
    EXPECT_EQ(h.stations.At(1).ShotIndex, 3); // records 0, 1, 3, 4: the bad one is not stored
    EXPECT_EQ(h.reader->BadGyroDuring, 1);
}

TEST(StationPass, TruncatedSurveyDataReportsTheMissingStations)
{
    for (int generation : {101, 102, 104}) {
        SCOPED_TRACE(generation);
        ReaderHarness h;
        h.reader->Options.QuietMode = false;
        SurveyBuilder data(generation, generation == 104 ? 1 : 0);
        data.AddRecords(kStart, kStart + 20);
        DepthBuilder depth;
        depth.Line(StandardHeader(generation == 101 ? 4 : 8)).Hole("H1", true).Station(kStart + 5, 1).Station(kStart + 30, 2).Station(
            kStart + 35, 3);
        ASSERT_EQ(h.Open(depth.Text(), data.Data()), 0);
        EXPECT_EQ(h.stations.Count(), 1);
        EXPECT_EQ(h.reader->RequestsPastDataEnd, 2);
        EXPECT_TRUE(h.BoxStartsWith(
            QStringLiteral("The survey data file ends before the last station readings: 2 station reading(s) from UTC "
                           "2026-12-14 15:00:30")))
            << h.Boxes().join(QLatin1Char('\n')).toStdString();
    }
}

TEST(StationPass, R9IntervalIsReadAgainAndADamagedBlockIsMarkedBad)
{
    ReaderHarness h;
    SurveyBuilder data(104, 1); // 20 Hz: 100 packets per block
    data.AddRecords(kStart, kStart + 30);
    DepthBuilder depth;
    depth.Line(StandardHeader(8)).Hole("H1", true).Station(kStart + 5, 1).Station(kStart + 25, 2);
    ASSERT_EQ(h.Open(depth.Text(), data.Data()), 0);
    ASSERT_EQ(h.intervals.Count(), 2);

    EXPECT_EQ(h.reader->iRereadR9Interval(0), 0);
    ASSERT_EQ(h.shots.LastR9Index(), 4); // blocks 1..5
    const GYRO_R9_DATA_STORAGE_TYPE &block = h.shots.R9Record(0);
    EXPECT_EQ(block.Gyro[7][2], 3000 + 7);
    EXPECT_EQ(block.Accel[99][1], 200 + 99);
    EXPECT_DOUBLE_EQ(block.Header[0], 100 + 49.5); // mean of accelerometer x

    // Damage block 3 on disk after the station pass: the re-read keeps going.
    QByteArray text = h.dir.read(QStringLiteral("Survey1.sry"));
    const int blockLine = h.shots.FilePointer(3).DataLine;
    QList<QByteArray> lines = text.split('\n');
    lines[blockLine + 10].replace(5, 4, "ZZZZ"); // same length: later blocks keep their places
    h.dir.write(QStringLiteral("Survey1.sry"), lines.join('\n'));
    h.shots.ClearR9();
    EXPECT_EQ(h.reader->iRereadR9Interval(0), 0);
    ASSERT_EQ(h.shots.LastR9Index(), 4);
    EXPECT_EQ(h.shots.R9Record(2).Gyro[7][2], 0); // marked bad: zeroed
    EXPECT_EQ(h.shots.R9Record(3).Gyro[7][2], 3000 + 7);
    EXPECT_TRUE(h.process.exitCodes.empty());
    EXPECT_EQ(h.messages.Count(), 0u);
}

// A block that lost lines ends where the next block's sync record shows: the
// reader steps back to that line, and the next block reads whole, in the
// pass and again for its interval.
TEST(StationPass, R9BlockCutShortEndsAtTheNextBlocksSyncRecord)
{
    for (const char *ending : {"\n", "\r\n"}) {
        SCOPED_TRACE(QByteArray(ending).toHex().toStdString());
        ReaderHarness h;
        SurveyBuilder data(104, 1); // 20 Hz: 100 packets per block
        data.AddRecords(kStart, kStart + 30);
        QList<QByteArray> lines = data.Data().split('\n');
        for (QByteArray &line : lines)
            line.chop(line.endsWith('\r') ? 1 : 0);
        std::vector<qsizetype> syncs;
        for (qsizetype i = 0; i < lines.size(); ++i)
            if (lines[i].mid(1, 2) == "65")
                syncs.push_back(i);
        ASSERT_EQ(syncs.size(), 7u);
        lines.remove(syncs[2] + 20, 10);
        QByteArray text = lines.join(ending);
        DepthBuilder depth;
        depth.Line(StandardHeader(8)).Hole("H1", true).Station(kStart + 5, 1).Station(kStart + 25, 2);
        ASSERT_EQ(h.Open(depth.Text(), text), 0);
        ASSERT_EQ(h.stations.Count(), 2);
        EXPECT_EQ(h.stations.At(1).ShotIndex, 5);

        EXPECT_EQ(h.reader->iRereadR9Interval(0), 0);
        ASSERT_EQ(h.shots.LastR9Index(), 4);
        EXPECT_EQ(h.shots.R9Record(1).Gyro[7][2], 0); // the short block: bad, zeroed
        EXPECT_EQ(h.shots.R9Record(2).Gyro[7][2], 3000 + 7);
        EXPECT_EQ(h.shots.R9Record(2).Accel[99][1], 200 + 99);
        EXPECT_EQ(h.reader->R9BlocksChanged, 0);
        // Lines lost on the way are damage, not an invalid reading of the tool.
        EXPECT_EQ(h.reader->DamagedSurveyData, 1);
        EXPECT_EQ(h.reader->BadGyroDuring, 0);
    }
}

TEST(StationPass, R4Format30MarkersSwitchToTheShortLayout)
{
    ReaderHarness h;
    SurveyBuilder data(101);
    data.r4Version = "3.0";
    data.r4Marker = '^';
    data.AddRecords(kStart, kStart + 10);
    data.r4Marker = '%';
    data.r4ShortLayout = true;
    data.AddRecords(kStart + 15, kStart + 30);
    DepthBuilder depth;
    depth.Line(StandardHeader(4)).Hole("H1", true).Station(kStart + 5, 1).Station(kStart + 25, 2);
    ASSERT_EQ(h.Open(depth.Text(), data.Data()), 0);
    EXPECT_EQ(h.reader->DataFormatVersion, 2.0);
    ASSERT_EQ(h.stations.Count(), 2);
    ExpectRawAverages(h.stations.At(1), 101, data.readings);
    // The short layout carries one gyro sample.
    EXPECT_EQ(h.shots.R4R7Record(5).Samples[0][1], 2000);
    EXPECT_EQ(h.shots.R4R7Record(5).Samples[1][1], 0);
    EXPECT_EQ(h.shots.R4R7Record(1).Samples[1][1], 2001);

    ReaderHarness bad;
    SurveyBuilder marked(101);
    marked.r4Version = "3.0";
    marked.r4Marker = '#';
    marked.AddRecords(kStart, kStart + 10);
    EXPECT_EQ(bad.Open(depth.Text(), marked.Data()), 201); // the pass ends with a bad marker
}

TEST(StationPass, BlockWithoutSlowRecordIsDamageStoredZeroedAndPassed)
{
    ReaderHarness h;
    SurveyBuilder data(102);
    data.AddRecords(kStart, kStart + 10);
    data.omitSlowRecord = true;
    data.AddRecord(kStart + 15);
    data.omitSlowRecord = false;
    data.AddRecords(kStart + 20, kStart + 30);
    DepthBuilder depth;
    depth.Line(StandardHeader(7)).Hole("H1", true).Station(kStart + 5, 1).Station(kStart + 25, 2);
    ASSERT_EQ(h.Open(depth.Text(), data.Data()), 0);
    ASSERT_EQ(h.stations.Count(), 2);
    EXPECT_EQ(h.stations.At(1).Time, kStart + 25);
    EXPECT_TRUE(h.stations.At(1).StationType & STATION_BAD_GYRO);
    // The tool writes every block whole: one without its slow record was
    // damaged on the way, which the rotation and shock report does not count.
    EXPECT_EQ(h.reader->DamagedSurveyData, 1);
    EXPECT_EQ(h.reader->BadGyroDuring, 0);
    // The slow-less block and the block whose lines it swallowed count as one
    // stored, zeroed record.
    bool zeroedFound = false;
    for (int i = 0; i <= h.shots.LastIndex(102); ++i)
        zeroedFound = zeroedFound || h.shots.R4R7Record(i).Samples[3][0] == 0;
    EXPECT_TRUE(zeroedFound);
}

namespace {
// The builder's survey data text: two lines before the first record.
constexpr int kFirstRecordLine = 2;

// The survey data text with the line after line `index` (from 0) run into it,
// as when the bytes of a line end are lost on the way: byte offset of the
// join.
qsizetype RunIntoNextLine(QByteArray &text, int index)
{
    qsizetype end = -1;
    for (int i = 0; i <= index; ++i)
        end = text.indexOf("\r\n", end + 1);
    text.remove(end, 2);
    return end;
}

uint32_t U32(const QByteArray &bytes)
{
    return static_cast<uint8_t>(bytes[0]) | static_cast<uint8_t>(bytes[1]) << 8 | static_cast<uint8_t>(bytes[2]) << 16 |
           static_cast<uint32_t>(static_cast<uint8_t>(bytes[3])) << 24;
}

// Start of line `index` (from 0).
qsizetype LineStart(const QByteArray &text, int index)
{
    qsizetype start = 0;
    for (int i = 0; i < index; ++i)
        start = text.indexOf('\n', start) + 1;
    return start;
}
} // namespace

// Damage on the way from the tool marks the stations whose data it touches,
// as the tool's invalid readings do, but is counted and reported on its own:
// the first damage as an error naming the file and byte, later ones in the
// log, and an end report pointing to downloading again.
TEST(StationPass, DamageMarksTheStationsItTouchesAndIsReportedApart)
{
    struct Case {
        const char *what;
        int generation;
        // Damages block (or R4 record) `index` of the text; returns the byte
        // the damage is reported at.
        qsizetype (*damage)(QByteArray &text, int index, int linesPerBlock);
    };
    const Case cases[] = {
        {"R4 records run together", 101, [](QByteArray &t, int i, int) { return RunIntoNextLine(t, kFirstRecordLine + i); }},
        {"R7 data records run together", 102,
         [](QByteArray &t, int i, int lines) { return RunIntoNextLine(t, kFirstRecordLine + i * lines + 5); }},
        {"R9 data records run together", 104,
         [](QByteArray &t, int i, int lines) { return RunIntoNextLine(t, kFirstRecordLine + i * lines + 5); }},
        {"R4 record time changed", 101,
         [](QByteArray &t, int i, int) {
             // The stamp's seconds (byte 172) from 15 or 35 to 13 or 33: a
             // valid time, early for every station, that does not follow.
             const qsizetype at = LineStart(t, kFirstRecordLine + i) + 1 + 2 * 172;
             t[at + 1] = '3';
             return at;
         }},
        {"R9 block time changed", 104,
         [](QByteArray &t, int i, int lines) {
             // The slow record's block time (bytes 4-7) 2 s earlier.
             const qsizetype at = LineStart(t, kFirstRecordLine + i * lines + 1) + 1 + 2 * 4;
             QByteArray bytes = QByteArray::fromHex(t.mid(at, 8));
             PutU32(bytes, 0, U32(bytes) - 2);
             t.replace(at, 8, Hex(bytes));
             return at;
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ReaderHarness h;
        h.reader->Options.QuietMode = false;
        SurveyBuilder data(c.generation, c.generation == 104 ? 1 : 0);
        data.AddRecords(kStart, kStart + 60);
        const int lines = c.generation == 101 ? 1 : 5 * data.SamplingRate() + 1;
        QByteArray text = data.Data();
        // Block 7 first, so that block 3's byte stays where it was.
        c.damage(text, 7, lines);
        const qsizetype at = c.damage(text, 3, lines);
        DepthBuilder depth;
        depth.Line(StandardHeader(c.generation == 101 ? 4 : 8))
            .Hole("H1", true)
            .Station(kStart + 5, 1)
            .Station(kStart + 25, 2)
            .Station(kStart + 45, 3)
            .Station(kStart + 60, 4);
        ASSERT_EQ(h.Open(depth.Text(), text), 0);
        ASSERT_EQ(h.stations.Count(), 4) << h.Boxes().join(QLatin1Char('\n')).toStdString();
        // Block 3 lies between the first two stations, block 7 between the
        // second and third.
        const bool marked[4] = {false, true, true, false};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ((h.stations.At(i).StationType & STATION_BAD_GYRO) != 0, marked[i]) << i;
        EXPECT_GE(h.reader->DamagedSurveyData, 2);
        EXPECT_EQ(h.reader->BadGyroDuring + h.reader->BadGyroBefore, 0);
        EXPECT_EQ(h.reader->FirstDamageOffset, at);
        // One error box for the survey, the end report, no word of rotation or shock.
        const QString sry = h.dir.file(QStringLiteral("Survey1.sry"));
        EXPECT_EQ(h.Boxes().filter(QStringLiteral(" is damaged at byte ")).size(), 1)
            << h.Boxes().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(h.BoxStartsWith(QStringLiteral("The survey data file %1 is damaged at byte %2 ").arg(sry).arg(at)))
            << h.Boxes().join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(h.Boxes().filter(QStringLiteral("of the survey data file %1 are damaged, the first at byte %2")
                                         .arg(sry)
                                         .arg(at))
                        .size() == 1);
        EXPECT_FALSE(h.BoxStartsWith(QStringLiteral("Encountered ")));

        if (c.generation == 104) {
            // A block found damaged in the station pass is read again as bad
            // data, whatever it reads as now.
            ASSERT_EQ(h.reader->iRereadR9Interval(0), 0);
            const int first = h.stations.At(0).ShotIndex;
            int bad = 0;
            for (int k = 0; k <= h.shots.LastR9Index(); ++k) {
                const bool storedBad = h.shots.FilePointer(first + k).BadData != 0;
                EXPECT_EQ(h.shots.R9Record(k).Gyro[7][2], storedBad ? 0 : 3000 + 7) << k;
                bad += storedBad ? 1 : 0;
            }
            EXPECT_EQ(bad, 1);
            EXPECT_EQ(h.reader->R9BlocksChanged, 0);
        }
    }
}
