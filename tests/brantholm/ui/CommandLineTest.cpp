// The switch parser: which arguments are switches, their values, and what
// makes a command line bad.
#include "brantholm/ui/fMainCommandLine.h"
#include "tests/support/TempDir.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

constexpr double kRad = 0.017453292519943295;
constexpr qint64 kPid = 4242;

TCommandLine Parsed(const QStringList &arguments, bool expectGood = true)
{
    TCommandLine line;
    EXPECT_EQ(ParseCommandLine(arguments, kPid, line), expectGood) << arguments.join(' ').toStdString();
    return line;
}

} // namespace

TEST(CommandLine, BadCommandLines)
{
    for (const QStringList &arguments :
         {QStringList{"/X"}, {"/qp"}, {"/MDabc"}, {"/SAx"}, {"/ZD"}, {"/ZD1.5"}, {"/TVx"}, {"/ap"}, {"/Q"}, {"/"},
          {"/QP", "/LFabc"}, {"/snX", "/XY1"}})
        Parsed(arguments, false);
    // What came before the bad argument is kept: "QP" first makes the failure quiet.
    TCommandLine line;
    EXPECT_FALSE(ParseCommandLine({"/QP", "/X"}, kPid, line));
    EXPECT_TRUE(line.Survey.QuietMode);
    EXPECT_FALSE(ParseCommandLine({"/X", "/QP"}, kPid, line));
    EXPECT_FALSE(line.Survey.QuietMode);
    EXPECT_TRUE(CommandLineAsksBatch({"/X", "/QP"}));
    EXPECT_FALSE(CommandLineAsksBatch({"/qp", "/tmp/QP"}));
}

TEST(CommandLine, SwitchValues)
{
    const TCommandLine a = Parsed({"/QP", "/AS45", "/AU-10", "/MD12.5", "/TV10", "/TW-3", "/DS5", "/DE250.5", "/CF",
                                   "/SA45", "/WX100", "/ZD0", "/ap2", "/ss0.5"});
    EXPECT_TRUE(a.Survey.QuietMode);
    EXPECT_TRUE(a.Process.HasSightedAzimuth);
    EXPECT_DOUBLE_EQ(a.Process.SightedAzimuth, 45 * kRad);
    EXPECT_DOUBLE_EQ(a.Process.UserAzimuth, -10 * kRad);
    EXPECT_DOUBLE_EQ(a.Survey.DeclinationOverride, 12.5 * kRad);
    EXPECT_DOUBLE_EQ(a.Survey.PrimaryOffsetOverride, 10 * kRad);
    EXPECT_DOUBLE_EQ(a.Survey.SecondaryOffsetOverride, -3 * kRad);
    EXPECT_TRUE(a.Survey.HasDepthStart && a.Survey.HasDepthEnd);
    EXPECT_DOUBLE_EQ(a.Survey.DepthEnd, 250.5);
    EXPECT_TRUE(a.Survey.HasCalibrationOverride);
    // "WX" alone: the collar is (100, 0, 0).
    EXPECT_TRUE(a.Survey.HasCollarOverride);
    EXPECT_DOUBLE_EQ(a.Survey.CollarOverride[0], 100);
    EXPECT_DOUBLE_EQ(a.Survey.CollarOverride[1], 0);
    EXPECT_DOUBLE_EQ(a.Survey.CollarOverride[2], 0);
    EXPECT_TRUE(a.Process.HasZeroDepthOverride);
    EXPECT_FALSE(a.Process.ZeroDepthValue);
    EXPECT_TRUE(a.Survey.HasFitWeightOverrides[0] && a.Survey.HasFitWeightOverrides[5]);
    EXPECT_FALSE(a.Survey.HasFitWeightOverrides[1]);
    EXPECT_DOUBLE_EQ(a.Survey.FitWeightOverrides[5], 0.5);
    EXPECT_FALSE(a.HasFileArgument);

    EXPECT_TRUE(Parsed({"/ZD1"}).Process.ZeroDepthValue);
    // "FS": a non-number is 0 (output off), a negative number the process id.
    EXPECT_FALSE(Parsed({"/FSabc"}).FileOutputEnabled);
    EXPECT_EQ(Parsed({"/FS-1"}).OutputFileNumber, kPid);
    EXPECT_EQ(Parsed({"/FS3"}).OutputFileNumber, 3);
    EXPECT_TRUE(Parsed({}).FileOutputEnabled);
    // "LF": truncated toward zero; the log file name follows.
    EXPECT_EQ(LogFileNameFor(Parsed({"/LF2.9"}).LogFileNumber), "BrantholmLog2.txt");
    EXPECT_EQ(Parsed({"/LF-2"}).LogFileNumber, kPid);
    EXPECT_EQ(LogFileNameFor(0), "BrantholmLog.txt");
}

TEST(CommandLine, HoleLists)
{
    const TCommandLine a = Parsed({"/sn|North|South 2|"});
    EXPECT_TRUE(a.Survey.HasHoleList);
    EXPECT_EQ(a.Survey.HoleList, (QStringList{"North", "South 2"}));
    EXPECT_TRUE(Parsed({"/snNorth"}).Survey.HoleList.isEmpty());
    EXPECT_TRUE(Parsed({"/snNorth"}).Survey.HasHoleList);
    EXPECT_EQ(ParseHoleList("|A|"), QStringList{"A"});
    EXPECT_TRUE(ParseHoleList("|").isEmpty());
    EXPECT_TRUE(ParseHoleList("").isEmpty());
}

TEST(CommandLine, SurveyFileArguments)
{
    testing_support::TempDir dir;
    // Not beginning with '/', or an absolute path: the survey; the last one wins.
    const TCommandLine a = Parsed({"first.dth", "/QP", dir.file("A1.dth")});
    EXPECT_TRUE(a.HasFileArgument);
    EXPECT_EQ(a.FileArgument, dir.file("A1.dth"));
    EXPECT_TRUE(a.Survey.QuietMode);
    EXPECT_EQ(Parsed({"relative/A1.dth"}).FileArgument, "relative/A1.dth");
    EXPECT_EQ(Parsed({"/data/QP.dth"}).FileArgument, "/data/QP.dth");
    // The whole command line quotes arguments with blanks.
    EXPECT_EQ(WholeCommandLine("/opt/brantholm", {"/QP", "my survey.dth"}),
              "/opt/brantholm /QP \"my survey.dth\"");
}
