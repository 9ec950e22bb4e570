// The processing program as a new user meets it in a terminal: usage text and
// version on request, and nothing on standard error when nothing is wrong.
#include "CliHarness.h"
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

using cli::ProgramRoot;
using testing_support::ProgramRun;
using testing_support::TempDir;

namespace {

ProgramRun RunCaptured(const ProgramRoot &root, const QStringList &arguments)
{
    return testing_support::RunWithoutDisplay(QStringLiteral(BRANTHOLM_PATH), arguments, root.Root());
}

} // namespace

TEST(BrantholmUsage, HelpAndVersionPrintOnStandardOutputAndEndWithZero)
{
    const struct {
        QStringList arguments;
        const char *expected;
    } cases[] = {
        {{"--help"}, "Usage: brantholm"},
        {{"-h"}, "Usage: brantholm"},
        {{"/?"}, "Usage: brantholm"},
        {{"/QP", "--help"}, "Usage: brantholm"}, // never taken as a survey name
        {{"--version"}, "Brantholm 1."},
    };
    for (const auto &c : cases) {
        TempDir dir;
        ProgramRoot root(dir.path());
        const ProgramRun run = RunCaptured(root, c.arguments);
        const std::string what = c.arguments.join(' ').toStdString();
        EXPECT_EQ(run.Code, 0) << what;
        EXPECT_TRUE(run.Out.startsWith(c.expected)) << what << ": " << run.Out.toStdString();
        EXPECT_TRUE(run.Err.isEmpty()) << what << ": " << run.Err.toStdString();
    }
}

TEST(BrantholmUsage, UsageTextNamesTheSwitchesTheSurveyRuleAndTheExitCodes)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString text = QString::fromLocal8Bit(RunCaptured(root, {QStringLiteral("--help")}).Out);
    for (const char *piece : {"/QP", "/sn|A|B|", "/CF", "/MD", "/TV", "/TW", "/AU", "/AS", "/WX", "/DS", "/DE", "/ZD",
                              "/FS", "/LF", "/SA", "/ap", "/ss", "does not begin with '/'", "101", "102", "113", "114", "201",
                              "207", "255", "--version"})
        EXPECT_TRUE(text.contains(QLatin1String(piece))) << piece;
    for (const QString &line : text.split(QLatin1Char('\n')))
        EXPECT_LE(line.size(), 80) << line.toStdString();
}

TEST(BrantholmUsage, BatchRunWithoutRuntimeFolderKeepsStandardErrorQuiet)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    const ProgramRun run = RunCaptured(root, {QStringLiteral("/QP"), survey});
    EXPECT_EQ(run.Code, 0);
    // Standard error carries the log's messages for the user, nothing of Qt's
    // own about the missing runtime folder.
    EXPECT_FALSE(run.Err.contains("XDG_RUNTIME_DIR")) << run.Err.toStdString();
    EXPECT_FALSE(run.Err.contains("QStandardPaths")) << run.Err.toStdString();
    // A bad command line still ends with its code and names its reason.
    const ProgramRun bad = RunCaptured(root, {QStringLiteral("/QP"), QStringLiteral("/X")});
    EXPECT_EQ(bad.Code, 101);
    EXPECT_TRUE(bad.Err.contains("exit code 101: bad command line")) << bad.Err.toStdString();
    EXPECT_FALSE(bad.Err.contains("XDG_RUNTIME_DIR")) << bad.Err.toStdString();
}
