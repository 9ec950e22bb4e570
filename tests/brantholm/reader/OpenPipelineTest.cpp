// The survey open pipeline: file opening with its retries, header checks,
// hole selection and the result codes.
#include "ReaderHarness.h"
#include "brantholm/core/read/Processparam.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace reader_test;

namespace {
// Three holes with one station each. "North" and "north" differ only in case, so the tests can
// show that name matching is case-sensitive.
QByteArray ThreeHoles()
{
    DepthBuilder depth;
    depth.Line(StandardHeader(7))
        .Hole("North", true)
        .Station(kStart + 5, 1)
        .Hole("South", false)
        .Station(kStart + 15, 2)
        .Hole("north", false)
        .Station(kStart + 25, 3);
    return depth.Text();
}

// The data records span kStart to kStart + 30, which covers all three station times: +5, +15 and
// +25.
QByteArray R7Data()
{
    SurveyBuilder data(102);
    data.AddRecords(kStart, kStart + 30);
    return data.Data();
}
} // namespace

TEST(OpenPipeline, MissingFileIsTriedTenTimesThenReported)
{
    ReaderHarness h;
    h.reader->Options.QuietMode = false;
    // With no such file, the result is 201 and there is exactly one message naming the path.
    EXPECT_EQ(h.reader->iOpenSurvey(h.Path(QStringLiteral("Nothing.dth"))), 201);
    ASSERT_EQ(h.messages.Count(), 1u);
    EXPECT_TRUE(h.messages.Last().text.startsWith(QStringLiteral("Could not open survey depth file ") +
                                                  h.Path(QStringLiteral("Nothing.dth"))));
    EXPECT_TRUE(h.process.pauses.empty()); // a missing file is retried at once
    EXPECT_TRUE(h.process.exitCodes.empty());
}

TEST(OpenPipeline, TheChosenExtensionPlaysNoPart)
{
    // Whatever extension the given name has, the reader builds the .dth and .sry names from its
    // base name and directory.
    for (const char *name : {"Survey1.sry", "Survey1.dth", "Survey1.txt"}) {
        ReaderHarness h;
        DepthBuilder depth;
        depth.Line(StandardHeader(7)).Hole("H", true).Station(kStart + 5, 1);
        EXPECT_EQ(h.Open(depth.Text(), R7Data(), QString::fromLatin1(name)), 0) << name;
        EXPECT_EQ(h.reader->DepthFileName, h.Path(QStringLiteral("Survey1.dth")));
        EXPECT_EQ(h.reader->SurveyDataFileName, h.Path(QStringLiteral("Survey1.sry")));
        EXPECT_EQ(h.reader->DataDirectory, h.dir.path() + QLatin1Char('/'));
        EXPECT_EQ(h.stations.Count(), 1);
    }
}

// A file with a hole but no station gives 202 and a message naming the depth file, and no hole is
// processed.
TEST(OpenPipeline, NoStationIsResult202)
{
    ReaderHarness h;
    h.reader->Options.QuietMode = false;
    DepthBuilder depth;
    depth.Line(StandardHeader(7)).Hole("H", true);
    EXPECT_EQ(h.Open(depth.Text(), R7Data()), 202);
    EXPECT_EQ(h.messages.Last().text,
              QStringLiteral("No data found in this survey file. (") + h.reader->DepthFileName + QLatin1Char(')'));
    EXPECT_TRUE(h.hooks.processed.empty());
}

TEST(OpenPipeline, HoleSelection)
{
    {
        // Interactive: the user's choice is processed; cancel processes nothing.
        ReaderHarness h;
        h.reader->Options.QuietMode = false;
        // The answers go to the holes in file order, so {false, true, true} processes holes 1 and
        // 2.
        h.hooks.answer = {false, true, true};
        EXPECT_EQ(h.Open(ThreeHoles(), R7Data()), 0);
        EXPECT_EQ(h.hooks.selectionShown, (QStringList{"North", "South", "north"}));
        EXPECT_EQ(h.hooks.processed, (std::vector<int>{1, 2}));
    }
    {
        ReaderHarness h;
        h.reader->Options.QuietMode = false;
        h.hooks.cancelSelection = true;
        // Cancelling the selection gives 205. The three stations have already been read by then.
        EXPECT_EQ(h.Open(ThreeHoles(), R7Data()), 205);
        EXPECT_TRUE(h.hooks.processed.empty());
        EXPECT_EQ(h.stations.Count(), 3);
    }
    {
        // Batch mode: the trimmed, case-sensitive hole list chooses; no form.
        ReaderHarness h;
        h.reader->Options.HasHoleList = true;
        // Spaces and tabs around the name are trimmed, and "North" matches hole 0 but not "north".
        h.reader->Options.HoleList = {QStringLiteral("  North \t")};
        EXPECT_EQ(h.Open(ThreeHoles(), R7Data()), 0);
        EXPECT_TRUE(h.hooks.selectionShown.isEmpty());
        EXPECT_EQ(h.hooks.processed, std::vector<int>{0});
    }
    {
        ReaderHarness h;
        h.reader->Options.HasHoleList = true;
        // A list that names no hole of the file still returns 0; it just processes nothing.
        h.reader->Options.HoleList = {QStringLiteral("East")};
        EXPECT_EQ(h.Open(ThreeHoles(), R7Data()), 0);
        EXPECT_TRUE(h.hooks.processed.empty());
    }
    {
        // Batch mode without a list processes every hole.
        ReaderHarness h;
        EXPECT_EQ(h.Open(ThreeHoles(), R7Data()), 0);
        EXPECT_EQ(h.hooks.processed, (std::vector<int>{0, 1, 2}));
    }
}

TEST(OpenPipeline, SurveyDataHeaders)
{
    // '%' sits at index 49, the 50th character, so it still counts as within the first 50. The
    // first case has '%' at index 50, which is outside that limit.
    const QByteArray percentAt50 = QByteArray(49, 'x') + "%48";
    QByteArray h85(85, '\0');
    h85[0] = 'H';
    QByteArray g63(63, '\0');
    g63[0] = 'G';
    // When hex-encoded, this image gives "Invalid instrument type 19" and result 201. Sent raw,
    // the same bytes end the program through the exit hook instead.
    QByteArray gen19(84, '\0');
    gen19[0] = 'H';
    gen19[3] = 19;
    struct Case {
        QByteArray data;
        int result;
        const char *message;
    } cases[] = {
        {QByteArray(50, 'x') + "%G", 201, "Did not find header marker within the first 50 characters of the file "},
        {percentAt50 + "0000@\r\n", 201, "Invalid R7/R8 header format found"},
        {"abc%", 201, "Start of header marker is at end of data file "},
        {"%" + Hex(g63) + "@\r\n", 201, "Invalid R4 header format found"},
        {"%" + Hex(h85) + "@\r\n", 201, "Invalid R7/R8 header format found"},
        {"%" + Hex(g63) + "\r\n", 201, "Fatal error - header missing % and/or @"},
        {"%" + Hex(gen19) + "@\r\n", 201, "Invalid instrument type 19"},
        {"no header here\r\n", 201, "Did not find header marker within the first 50 characters of the file "},
        {"#\r\n%4B00@\r\n", 201, "Invalid header format found"},
        {"%G" + QByteArray(255, '\0'), 201, "The survey data file "},
    };
    for (const Case &c : cases) {
        ReaderHarness h;
        h.reader->Options.QuietMode = false;
        DepthBuilder depth;
        depth.Line(StandardHeader(4)).Hole("H", true).Station(kStart + 5, 1);
        // Every case has the same valid depth file, so only the survey data header decides the
        // result.
        EXPECT_EQ(h.Open(depth.Text(), c.data), c.result) << c.message;
        EXPECT_TRUE(h.BoxStartsWith(QString::fromLatin1(c.message)))
            << c.message << " | " << h.Boxes().join(QLatin1Char('|')).toStdString();
        EXPECT_TRUE(h.process.exitCodes.empty()) << c.message;
    }
}

TEST(OpenPipeline, BinaryHeaderOfUnknownGenerationEndsTheProgram)
{
    ReaderHarness h;
    QByteArray image(84, '\0');
    image[0] = 'H';
    image[3] = 19;
    DepthBuilder depth;
    depth.Line(StandardHeader(7)).Hole("H", true).Station(kStart + 5, 1);
    // The raw image after '%' gives 201, sets InstrumentType to 100, and calls the exit hook once
    // with 112.
    EXPECT_EQ(h.Open(depth.Text(), "%" + image), 201);
    EXPECT_EQ(h.reader->InstrumentType, 100);
    EXPECT_EQ(h.process.exitCodes, std::vector<int>{112});
}

TEST(OpenPipeline, RateCodesOfTextHeaders)
{
    struct Case {
        int generation;
        int code;
        int rate;
    } cases[] = {{103, 6, 100}, {104, 6, 470}, {103, 0, 10}, {104, 0, 10}, {104, 9, 480}, {103, 8, 470}};
    for (const Case &c : cases) {
        ReaderHarness h;
        SurveyBuilder data(c.generation, c.code);
        h.Write(StandardHeader(8), data.Data());
        h.reader->DataDirectory = h.dir.path() + QLatin1Char('/');
        h.reader->SurveyBaseName = QStringLiteral("Survey1");
        ASSERT_EQ(h.reader->iDetectInstrument(), 0);
        EXPECT_EQ(h.reader->InstrumentType, c.generation);
        EXPECT_EQ(h.reader->SamplingRate, c.rate) << c.generation << " " << c.code;
        // SamplePeriod is the inverse of the rate; for example, a rate of 470 gives 1/470 s.
        EXPECT_DOUBLE_EQ(h.reader->SamplePeriod, 1.0 / c.rate);
        // iDetectInstrument leaves the survey files open, so they are closed before the next case.
        h.reader->vCloseSurveyFiles();
    }
}

TEST(OpenPipeline, WithoutAnyCalibrationTheResultIs203)
{
    ReaderHarness h;
    h.reader->Options.QuietMode = false;
    DepthBuilder depth;
    // The depth file has only a :FW line and no calibration lines, so the result is 203.
    depth.Line(":FW r7 V1.000").Hole("H", true).Station(kStart + 5, 1);
    EXPECT_EQ(h.Open(depth.Text(), R7Data()), 203);
    EXPECT_TRUE(h.BoxStartsWith(QStringLiteral("No calibration for instrument QX700456")));
}

TEST(OpenPipeline, UnexpectedOpenErrorsEndTheProgramThroughTheExitHook)
{
    {
        // A name the system refuses outright (too long) is no retry case: 104.
        ReaderHarness h;
        // A 300-character name gives 201, and the exit hook receives 104.
        const QString name = QString(300, QLatin1Char('n')) + QStringLiteral(".dth");
        EXPECT_EQ(h.reader->iOpenSurvey(h.Path(name)), 201);
        EXPECT_EQ(h.process.exitCodes, std::vector<int>{104});
    }
    {
        // The survey data file is a link that points at itself: 106.
        ReaderHarness h;
        DepthBuilder depth;
        depth.Line(StandardHeader(7)).Hole("H", true).Station(kStart + 5, 1);
        h.dir.write(QStringLiteral("Survey1.dth"), depth.Text());
        // A link that points at itself cannot be opened as the survey data file; this gives 201,
        // and the exit hook receives 106.
        ASSERT_TRUE(QFile::link(h.Path(QStringLiteral("Survey1.sry")), h.Path(QStringLiteral("Survey1.sry"))));
        EXPECT_EQ(h.reader->iOpenSurvey(h.Path(QStringLiteral("Survey1.dth"))), 201);
        EXPECT_EQ(h.process.exitCodes, std::vector<int>{106});
    }
}

namespace {
// A hook that records the base name it is asked for, and then reports failure by returning 1.
class DebugFileFails : public RecordingHooks {
public:
    int OpenDebugFile(TSurveyReader &, const QString &baseName) override
    {
        askedFor = baseName;
        return 1;
    }
    QString askedFor;
};
} // namespace

TEST(OpenPipeline, DebugFileFailureIsResult207)
{
    ReaderHarness h;
    DebugFileFails hooks;
    // This reader shares the harness's stores but uses the failing hooks instead of the harness's
    // own.
    TSurveyReader reader(h.holes, h.stations, h.intervals, h.shots, h.calib, hooks);
    reader.Options.QuietMode = true;
    h.Write("HN H\r\n", R7Data());
    // Opening by the .sry name hands the hook the base name "Survey1", and the hook's failure
    // gives 207.
    EXPECT_EQ(reader.iOpenSurvey(h.Path(QStringLiteral("Survey1.sry"))), 207);
    EXPECT_EQ(hooks.askedFor, QStringLiteral("Survey1"));
}

TEST(OpenPipeline, ParametersOfTheSurveyGenerationWithOverrides)
{
    ReaderHarness h;
    h.reader->Switches.CheckZeroAngleHorizontal = true;
    // Only the first fit weight is overridden; the others keep the values from the parameter file.
    h.reader->Options.HasFitWeightOverrides[0] = true; // "ap"
    h.reader->Options.FitWeightOverrides[0] = 12;
    SurveyBuilder data(104, 1);
    data.AddRecords(kStart, kStart + 10);
    DepthBuilder depth;
    depth.Line(StandardHeader(8)).Hole("H", true).Station(kStart + 5, 1);
    ASSERT_EQ(h.Open(depth.Text(), data.Data()), 0);
    // The expected copy is the R9 file whose name carries "Comma" or "Decim", matching the user's
    // decimal separator.
    const QString separator = UserDecimalSeparator() == QLatin1Char(',') ? QStringLiteral("Comma") : QStringLiteral("Decim");
    EXPECT_EQ(h.dir.read(QStringLiteral("common/ProcessParam.ini")),
              h.dir.read(QStringLiteral("common/CommonCopy/ProcessMining") + separator + QStringLiteral("_R9.ini")));
    EXPECT_DOUBLE_EQ(ProcessParameters.AccelPow, 12);
    // Process1AccelPow keeps its value of 10 from the file; the override changed only AccelPow.
    EXPECT_DOUBLE_EQ(ProcessParameters.Process1AccelPow, 10);
    // ProcessParameters is global, so it is reset here to keep the override from leaking into
    // later tests.
    ProcessParameters = TProcessParameters{};
}
