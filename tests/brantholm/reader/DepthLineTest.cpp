// The depth/time line dispatcher and the header pass.
#include "ReaderHarness.h"
#include "brantholm/core/data/StationType.h"
#include "lib/common/DepthFile.h"
#include "lib/common/DepthValues.h"

#include <QFile>
#include <cmath>
#include <cstring>
#include <string>
#include <gtest/gtest.h>

using namespace reader_test;

namespace {
// Hands one line to the reader as if it had been read from the depth file. The text is copied into
// LineBuffer, then iDispatchDepthLine is called and its code is returned. The tests below expect 0
// when a line sets a pending station, 1 when it is handled or refused without one, 2 for AU, and 3
// for a new hole.
int Dispatch(TSurveyReader &reader, const char *line)
{
    // At most LINE_BUFFER_SIZE - 1 characters are copied, so the buffer's last byte is never
    // written here; every line these tests send is shorter than that.
    std::strncpy(reader.LineBuffer, line, TSurveyReader::LINE_BUFFER_SIZE - 1);
    return reader.iDispatchDepthLine();
}
} // namespace

// One reader goes through every tag in turn. The state carries from line to line (current hole,
// pending station, TargetUtc, carried toolface offset), so the order of the lines below matters.
TEST(DepthLines, ResultsAndStateOfEachTag)
{
    ReaderHarness h;
    TSurveyReader &r = *h.reader;
    // With QuietMode off, messages reach the harness's boxes, which BoxStartsWith checks.
    r.Options.QuietMode = false;
    // The options are set before this reset in every test here, and lines are dispatched only
    // after it.
    r.vResetSurveyState();

    // Before any hole, an AM line is handled (1) without a station. The trailing "//" text is part
    // of the line and does not make the line fail.
    EXPECT_EQ(Dispatch(r, "AM1797260400 0.5 // before any hole\r\n"), 1);
    // A DG line before the first hole gives no station; it is reported in a box and returns 1.
    EXPECT_EQ(Dispatch(r, "DG1797260400 3\r\n"), 1);
    EXPECT_TRUE(h.BoxStartsWith(QStringLiteral("Found gyro station readings without first finding a hole identifier.")));
    EXPECT_EQ(Dispatch(r, "TV1797260400 0.25\r\n"), 1); // before the first hole: goes into every hole
    // HN trims the spaces around the name, so "  First Hole " becomes "First Hole". TargetUtc
    // stays 0 because no station line has been taken yet.
    EXPECT_EQ(Dispatch(r, "HN  First Hole \r\n"), 3);
    EXPECT_EQ(h.holes.At(0).HoleName, QStringLiteral("First Hole"));
    EXPECT_EQ(r.TargetUtc, 0u);

    // Inside a hole, DG returns 0. Its time becomes TargetUtc, its value becomes LineDepth, and
    // the pending station is a target depth shot.
    EXPECT_EQ(Dispatch(r, "DG1797260405 12.5 // 15:00:05\r\n"), 0);
    EXPECT_EQ(r.TargetUtc, 1797260405u);
    EXPECT_EQ(r.LineDepth, 12.5);
    EXPECT_EQ(r.PendingStationType, TARGET_DEPTH_SHOT);
    // An azimuth line stores its angle in LineAngle and sets LineDepth to RESULT_NO_DEPTH, because
    // such a station carries no depth.
    EXPECT_EQ(Dispatch(r, "AG1797260410 1.5\r\n"), 0);
    EXPECT_EQ(r.PendingStationType, TARGET_GYRO_AZIMUTH);
    EXPECT_EQ(r.LineAngle, 1.5);
    EXPECT_EQ(r.LineDepth, RESULT_NO_DEPTH);
    // AU also sets a pending station, but it returns 2 where DG and AG return 0.
    EXPECT_EQ(Dispatch(r, "AU1797260411 2.5\r\n"), 2);
    EXPECT_EQ(r.PendingStationType, TARGET_KNOWN_AZIMUTH);
    // An A tag that names no known reference returns 1, and the box quotes the whole line.
    EXPECT_EQ(Dispatch(r, "AX1797260411 2.5\r\n"), 1);
    EXPECT_TRUE(h.BoxStartsWith(QStringLiteral("Unknown azimuth reference type AX1797260411 2.5. Please contact")));
    EXPECT_EQ(Dispatch(r, "PS1797260420 30\r\n"), 0);
    EXPECT_EQ(r.PendingStationType, TARGET_PAUSE_START);
    EXPECT_EQ(Dispatch(r, "PC1797260430 30\r\n"), 0);
    EXPECT_EQ(r.PendingStationType, TARGET_PAUSE_STOP);
    // MD writes the declination straight into the current hole and sets no pending station.
    EXPECT_EQ(Dispatch(r, "MD1797260431 0.125\r\n"), 1);
    EXPECT_EQ(h.holes.At(0).MagneticDeclination, 0.125);
    // WX and WZ set the collar easting and elevation of the current hole; neither sets a station.
    EXPECT_EQ(Dispatch(r, "WX1797260432 1000.5\r\n"), 1);
    EXPECT_EQ(Dispatch(r, "WZ1797260432 -20\r\n"), 1);
    EXPECT_EQ(h.holes.At(0).CollarEasting, 1000.5);
    EXPECT_EQ(h.holes.At(0).CollarElevation, -20);
    // TF does two things: it sets a pending toolface station and stores its value as the hole's
    // primary scope position.
    EXPECT_EQ(Dispatch(r, "TF1797260440 0.75\r\n"), 0);
    EXPECT_EQ(r.PendingStationType, TARGET_TOOLFACE_SIGHT_PRIMARY);
    EXPECT_EQ(h.holes.At(0).PrimaryScopePosition, 0.75);
    EXPECT_EQ(Dispatch(r, "OS1797260440 3600\r\n"), 1);
    // A line starting with ';' is a comment and returns 1.
    EXPECT_EQ(Dispatch(r, "; comment\r\n"), 1);

    // NN opens a hole just as HN does.
    EXPECT_EQ(Dispatch(r, "NN Second\r\n"), 3);
    EXPECT_EQ(Dispatch(r, "TV1797260500 0.5\r\n"), 1); // second and later holes only
    EXPECT_EQ(Dispatch(r, "NN Third\r\n"), 3);
    // The 0.25 sent before the first hole is held by hole 0. The 0.5 sent in hole 1 carries into
    // hole 2, which is opened after it.
    EXPECT_EQ(h.holes.At(0).PrimaryToolfaceOffset, 0.25);
    EXPECT_EQ(h.holes.At(1).PrimaryToolfaceOffset, 0.5);
    EXPECT_EQ(h.holes.At(2).PrimaryToolfaceOffset, 0.5);
    // Dispatching lines alone stores no station, so the first hole still has no last station index
    // (-1).
    EXPECT_EQ(h.holes.At(0).LastStationIndex, -1);
}

// Each line that cannot be scanned returns 1, adds one to RefusedDepthLines, and leaves TargetUtc
// at the last accepted time.
TEST(DepthLines, ATimeOrValueThatDoesNotScanRefusesTheLine)
{
    ReaderHarness h;
    TSurveyReader &r = *h.reader;
    r.vResetSurveyState();
    ASSERT_EQ(Dispatch(r, "HN H\r\n"), 3);
    // One accepted station sets TargetUtc to 1797260405; every refused line below must leave that
    // value as it is.
    ASSERT_EQ(Dispatch(r, "DG1797260405 12.5\r\n"), 0);
    // A time beyond 32 bits, a depth that is no finite number or none at all:
    // the line is refused (no station), and counted.
    for (const char *line : {"DG99999999999 7\r\n", "DG1797260406 nan\r\n", "DG1797260406 inf\r\n",
                             "DG1797260406 1e400\r\n", "DG1797260406 abc\r\n", "DG1797260406\r\n",
                             "WX1797260406 nan\r\n", "MD1797260406 -inf\r\n", "TV1797260406 x\r\n",
                             "PS1797260406 nan\r\n", "AM1797260406 nan\r\n"}) {
        // SCOPED_TRACE names the line being tested when one of the checks fails.
        SCOPED_TRACE(line);
        const int refusedBefore = r.RefusedDepthLines;
        EXPECT_EQ(Dispatch(r, line), 1);
        EXPECT_EQ(r.RefusedDepthLines, refusedBefore + 1);
        EXPECT_EQ(r.TargetUtc, 1797260405u);
    }
    // The refused WX and MD lines left the hole's collar and declination at 0.
    EXPECT_EQ(h.holes.At(0).CollarEasting, 0);
    EXPECT_EQ(h.holes.At(0).MagneticDeclination, 0);
}

// The depth window is inclusive at both ends, and an offset override replaces any TV value read
// from the file.
TEST(DepthLines, DepthWindowAndOverrides)
{
    ReaderHarness h;
    TSurveyReader &r = *h.reader;
    r.Options.HasDepthStart = r.Options.HasDepthEnd = true;
    r.Options.DepthStart = 10;
    r.Options.DepthEnd = 100;
    r.Options.HasPrimaryOffsetOverride = true;
    r.Options.PrimaryOffsetOverride = 1.5;
    r.vResetSurveyState();
    ASSERT_EQ(Dispatch(r, "HN H\r\n"), 3);
    // Depth 5 lies below DepthStart 10, so the line returns 1 and no station is set.
    EXPECT_EQ(Dispatch(r, "DG1797260405 5\r\n"), 1);
    // Both window limits, 10 and 100, are inside the window and return 0; 120 is outside it.
    EXPECT_EQ(Dispatch(r, "DG1797260405 10\r\n"), 0);
    EXPECT_EQ(Dispatch(r, "DG1797260405 100\r\n"), 0);
    EXPECT_EQ(Dispatch(r, "DG1797260405 120\r\n"), 1);
    // With HasPrimaryOffsetOverride set, the 0.3 from the file is ignored and the hole keeps 1.5.
    EXPECT_EQ(Dispatch(r, "TV1797260405 0.3\r\n"), 1);
    EXPECT_EQ(h.holes.At(0).PrimaryToolfaceOffset, 1.5);
}

// The :FW line picks the gyro rate factor, or returns an error code for a revision the reader
// cannot process. Holes are limited to 50.
TEST(DepthLines, HardwareRevisionsAndHoleLimit)
{
    ReaderHarness h;
    TSurveyReader &r = *h.reader;
    r.Options.QuietMode = false;
    r.vResetSurveyState();
    EXPECT_EQ(Dispatch(r, ":FW r6 V1.500\r\n"), 1);
    EXPECT_EQ(r.GyroRateFactor, 9.639188647270202e-10);
    // Revision 8 replaces the factor that revision 6 set, so the last :FW line decides.
    EXPECT_EQ(Dispatch(r, ":FW r8 V1.500\r\n"), 1);
    EXPECT_EQ(r.GyroRateFactor, -1.0);
    // Revision 9 gives 20 and asks for newer software; revision 5 gives 21 as invalid. Each sends
    // a message rather than a box.
    EXPECT_EQ(Dispatch(r, ":FW r9 V1.500\r\n"), 20);
    EXPECT_EQ(h.messages.Last().text,
              QStringLiteral("Cannot process data from hardware revision 9. Please get latest version of software."));
    EXPECT_EQ(Dispatch(r, ":FW r5 V1.500\r\n"), 21);
    EXPECT_TRUE(h.messages.Last().text.startsWith(QStringLiteral("Invalid hardware revision in .dth file. Cannot process data")));

    // Fifty NN lines fill the hole table; each of them returns 3.
    for (int i = 0; i < 50; ++i)
        ASSERT_EQ(Dispatch(r, "NN hole\r\n"), 3);
    // The 51st hole returns 23, and the table keeps its 50 holes.
    EXPECT_EQ(Dispatch(r, "NN one too many\r\n"), 23);
    EXPECT_TRUE(h.messages.Last().text.contains(QStringLiteral("Maximum number of holes (50) exceeded.")));
    EXPECT_EQ(h.holes.Count(), 50);
}

// Each :CA line returns 1 whether it is taken or not. SurveyCalibrationComplete becomes true only
// when every chunk from 1 to 41 has arrived, in any order.
TEST(DepthLines, CalibrationChunks)
{
    struct Case {
        std::vector<int> chunks;
        bool complete;
    };
    std::vector<int> all, reversed, missing, doubledAndMissing;
    // Inserting at the front builds the same chunks in the order 41 down to 1.
    for (int n = 1; n <= 41; ++n) {
        all.push_back(n);
        reversed.insert(reversed.begin(), n);
        if (n != 7)
            missing.push_back(n);
        // 1..41 without 5 and 6, with 11 twice: the chunk numbers still add up to 861.
        if (n != 5 && n != 6)
            doubledAndMissing.push_back(n);
    }
    // 861 - 5 - 6 + 11 = 861. A check on the sum alone would pass this set, so the reader has to
    // track each chunk number.
    doubledAndMissing.push_back(11);
    // Each case gets a fresh harness, so no chunk received in one case counts toward the next.
    for (const Case &c : {Case{all, true}, Case{reversed, true}, Case{missing, false}, Case{doubledAndMissing, false}}) {
        ReaderHarness h;
        TSurveyReader &r = *h.reader;
        r.vResetSurveyState();
        // split('\n') leaves an empty last piece after the final line break; the loop skips it.
        const QByteArray lines = CalibrationLines(0x22, c.chunks);
        for (const QByteArray &line : lines.split('\n'))
            if (!line.isEmpty())
                {
            // The '\n' that split removed is put back, so each dispatched line ends as it would in
            // a file.
            EXPECT_EQ(Dispatch(r, (line + '\n').constData()), 1);
        }
        // On failure, the chunk count names the case: 41, 41, 40 or 40.
        EXPECT_EQ(r.SurveyCalibrationComplete, c.complete) << c.chunks.size();
    }
}

// Chunk numbers outside 1..41 and a line that is too short are each refused with 1. None of them
// prevents a later full set from completing the calibration.
TEST(DepthLines, CalibrationChunkNumbersOutsideTheRecordAreRefused)
{
    ReaderHarness h;
    TSurveyReader &r = *h.reader;
    r.vResetSurveyState();
    const QByteArray payload(160, 'a');
    // 4294967297 is 2^32 + 1, so a number kept in 32 bits would read it as chunk 1.
    for (const char *number : {"00", "42", "99", "4294967297"})
        EXPECT_EQ(Dispatch(r, (":CA" + QByteArray(number) + ' ' + payload + '\n').constData()), 1);
    EXPECT_EQ(Dispatch(r, ":CA03 12\n"), 1); // cut short
    const QByteArray lines = CalibrationLines(0x33);
    for (const QByteArray &line : lines.split('\n'))
        if (!line.isEmpty())
            Dispatch(r, (line + '\n').constData());
    // After the refused lines, the complete set of a second record still makes the calibration
    // complete.
    EXPECT_TRUE(r.SurveyCalibrationComplete);
}

// iReadDepthFileHeader reads only up to the first hole, and the calibration from StandardHeader is
// complete by then. iReadStations then reads the stations. Its final DG line has no line break, so
// it is refused.
TEST(DepthLines, HeaderPassStopsAtTheFirstHoleAndDropsAnUnendedLastLine)
{
    ReaderHarness h;
    SurveyBuilder data(102);
    data.AddRecords(kStart, kStart + 10);
    // The last DG line deliberately ends without "\r\n".
    h.Write(StandardHeader(7) + "HN H1\r\nDG1797260405 1\r\nDG1797260410 2", data.Data());
    // The reader finds both files from DataDirectory, with its trailing '/', and SurveyBaseName;
    // here they are set directly instead of through iOpenSurvey.
    h.reader->DataDirectory = h.dir.path() + QLatin1Char('/');
    h.reader->SurveyBaseName = QStringLiteral("Survey1");
    ASSERT_EQ(h.reader->iReadDepthFileHeader(), 0);
    EXPECT_EQ(h.holes.Count(), 1);
    EXPECT_TRUE(h.reader->SurveyCalibrationComplete);
    EXPECT_EQ(h.reader->iReadStations(), 0);
    EXPECT_EQ(h.stations.Count(), 1); // the last line has no line break
    // It is dropped with a word: the file was cut.
    EXPECT_EQ(h.reader->RefusedDepthLines, 1);
}

// Depths are taken from 0 up to but not including 20000. 1.7e308 scans as a finite number and is
// still refused. A PS value obeys the same limit.
TEST(DepthLines, DepthsBelowZeroOrOfTwentyKilometresAndMoreRefuseTheLine)
{
    ReaderHarness h;
    TSurveyReader &r = *h.reader;
    r.vResetSurveyState();
    ASSERT_EQ(Dispatch(r, "HN H\r\n"), 3);
    struct Case {
        const char *line;
        bool refused;
    };
    for (const Case &c : {Case{"DG1797260405 0\r\n", false}, Case{"DG1797260406 19999.99\r\n", false},
                          Case{"DG1797260407 20000\r\n", true}, Case{"DG1797260408 -0.01\r\n", true},
                          Case{"DG1797260409 1.7e308\r\n", true}, Case{"PS1797260410 20000\r\n", true}}) {
        SCOPED_TRACE(c.line);
        const int refusedBefore = r.RefusedDepthLines;
        // The return code is not checked here; only the change in the refusal counter is.
        Dispatch(r, c.line);
        EXPECT_EQ(r.RefusedDepthLines, refusedBefore + (c.refused ? 1 : 0));
    }
}

TEST(DepthLines, WhatTheWritersMayWriteIsReadAsWrittenAndTheirChecksRefuseWhatTheReaderRefuses)
{
    // Each value as a writer of the suite writes it (five decimals, from
    // what was typed in degrees, gons or metres), read by the processing
    // reader: taken with the value as written exactly when the writers'
    // check (the same table) takes it.
    constexpr double kDegree = M_PI / 180.0;
    constexpr double kGon = M_PI / 200.0;
    struct Case {
        const char *tag;
        double value; // file units: m, rad
        bool taken;
    };
    const Case cases[] = {
        {"AS", 0.0, true},
        {"AS", 359.99999 * kDegree, true},
        {"AS", 360 * kDegree, true}, // written 6.28319, past 2 pi
        {"AU", 400 * kGon, true},
        {"AG", 360 * kDegree, true},
        {"AU", -360 * kDegree, true},
        {"AS", 360.001 * kDegree, false},
        {"MD", 360 * kDegree, true},
        {"MD", -180 * kDegree, true},
        {"MD", -360 * kDegree, true},
        {"MD", 361 * kDegree, false},
        {"TF", 1.5 * M_PI, true},
        {"TS", 2 * M_PI, true},
        {"TV", 1.0 - 1.5 * M_PI, true}, // a left sight's offset
        {"TW", -M_PI - 1.5 * M_PI, true},
        {"TV", -4 * M_PI, true},
        {"TV", 4 * M_PI + 1e-4, false},
        {"DG", 0.0, true},
        {"DG", 19999.999, true},
        {"PS", 19999.99999, true},
        {"DG", 19999.999996, false}, // written 20000.00000
        {"PE", 20000, false},
        {"DG", -0.000004, true}, // written -0.00000
        {"WX", 1e8, true},
        {"WY", -1e8, true},
        {"WX", 1e8 + 0.00001, false},
        {"WZ", -100000, true},
        {"WZ", 100000.00001, false},
    };
    ReaderHarness h;
    TSurveyReader &r = *h.reader;
    r.vResetSurveyState();
    ASSERT_EQ(Dispatch(r, "HN H\r\n"), 3);
    const GYRO_HOLE_INFO_TYPE &hole = h.holes.At(0);
    // Each line is written 5 seconds after the one before, so no two lines share a time.
    uint32_t time = 1797260400;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.tag) + " " + std::to_string(c.value));
        time += 5;
        // Collar tags (W) are written with CollarRecordHead; every other tag is written with
        // TimedRecordHead.
        const QByteArray head = c.tag[0] == 'W' ? depthfile::CollarRecordHead(c.tag, time, c.value)
                                                : depthfile::TimedRecordHead(c.tag, time, c.value);
        const int refusedBefore = r.RefusedDepthLines;
        // "(comment)" follows the value, so trailing text after the value must not cause a
        // refusal.
        Dispatch(r, (head + "(comment)\r\n").constData());
        EXPECT_EQ(r.RefusedDepthLines, refusedBefore + (c.taken ? 0 : 1)) << head.constData();
        // LineValueProblem returns an empty string exactly for the values the reader takes.
        EXPECT_EQ(LineValueProblem(c.tag, c.value).isEmpty(), c.taken);
        if (!c.taken)
            continue;
        // After whitespace is collapsed, the value is the third space-separated field of the head.
        const double asWritten = head.simplified().split(' ').value(2).toDouble();
        EXPECT_EQ(ValueAsWritten(c.value), asWritten);
        // Angle tags land in LineAngle and depth or pause tags in LineDepth. MD, TV, TW, TF, TS
        // and the W tags land in their fields of the hole.
        const double read = c.tag[0] == 'A'                       ? r.LineAngle
                            : c.tag[0] == 'M'                     ? hole.MagneticDeclination
                            : std::string(c.tag) == "TV"          ? hole.PrimaryToolfaceOffset
                            : std::string(c.tag) == "TW"          ? hole.SecondaryToolfaceOffset
                            : std::string(c.tag) == "TF"          ? hole.PrimaryScopePosition
                            : std::string(c.tag) == "TS"          ? hole.SecondaryScopePosition
                            : c.tag[0] == 'D' || c.tag[0] == 'P'  ? r.LineDepth
                            : std::string(c.tag) == "WX"          ? hole.CollarEasting
                            : std::string(c.tag) == "WY"          ? hole.CollarNorthing
                                                                  : hole.CollarElevation;
        // The comparison is exact, so the reader keeps the five-decimal value just as it was
        // written.
        EXPECT_EQ(read, asWritten) << head.constData();
    }
}

TEST(DepthLines, TheReadmeTableGivesEveryLimitOfTheValueRules)
{
    // Each row of the README's table of depth/time values names the limits
    // the code takes (as written, five decimals), and one unit of the fifth
    // decimal past each is refused.
    QFile readme(qEnvironmentVariable("VORTREL_FIXTURES") + QStringLiteral("/../../README.md"));
    ASSERT_TRUE(readme.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = readme.readAll().split('\n');
    const auto row = [&lines](const char *start) {
        for (const QByteArray &line : lines)
            if (line.startsWith(start))
                return line;
        return QByteArray();
    };
    // Each limit is written with five decimals, and ".00000" is dropped, so a whole limit such as
    // 100000.00000 appears as "100000".
    const auto text = [](double value) { return QByteArray::number(value, 'f', 5).replace(".00000", ""); };
    const struct {
        const char *row, *tag;
        double low, high;
    } cases[] = {
        {"| `DG`", "DG", 0, MAX_STATION_DEPTH - 0.00001},
        {"| `WX`", "WX", -MAX_COLLAR_GRID, MAX_COLLAR_GRID},
        {"| `WZ`", "WZ", -MAX_COLLAR_ELEVATION, MAX_COLLAR_ELEVATION},
        {"| `TV`", "TV", -MAX_TOOLFACE_OFFSET, MAX_TOOLFACE_OFFSET},
        {"| `TV`", "TF", -MAX_TURN_ANGLE, MAX_TURN_ANGLE},
        {"| `AG`", "AS", -MAX_TURN_ANGLE, MAX_TURN_ANGLE},
        {"| `MD`", "MD", -MAX_DECLINATION, MAX_DECLINATION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.tag);
        const QByteArray line = row(c.row);
        ASSERT_FALSE(line.isEmpty());
        const QByteArray high = text(c.high);
        EXPECT_TRUE(line.contains(high)) << line.constData() << " lacks " << high.constData();
        if (c.low < 0) {
            // The README writes a negative limit with the Unicode minus sign (U+2212 in UTF-8),
            // not with '-'.
            const QByteArray low = "\xe2\x88\x92" + text(-c.low); // a minus sign
            EXPECT_TRUE(line.contains(low)) << line.constData() << " lacks " << low.constData();
        }
        // Both limits are accepted, and one unit of the fifth decimal beyond either one is
        // refused.
        EXPECT_EQ(LineValueProblem(c.tag, c.low), QString());
        EXPECT_EQ(LineValueProblem(c.tag, c.high), QString());
        EXPECT_NE(LineValueProblem(c.tag, c.low - 0.00001), QString());
        EXPECT_NE(LineValueProblem(c.tag, c.high + 0.00001), QString());
    }
}
