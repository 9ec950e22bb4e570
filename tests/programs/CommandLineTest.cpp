// Usage text and version on request, and a start without any display, for
// each program run as a process in a private root folder.
#include "tests/support/ProgramRun.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

using testing_support::ProgramRun;
using testing_support::RunWithoutDisplay;
using testing_support::TempDir;

namespace {

// Each program under test, with the prefixes its output must start with. The path is a
// preprocessor macro, turned into a QString as local 8-bit.
struct Program {
    const char *path;
    const char *usage;   // how its usage text begins
    const char *version; // how its version line begins
};

const Program kPrograms[] = {
    {FENWRAY_PATH, "Usage: fenwray", "Fenwray 1."},
    {DELLMOOR_PATH, "Usage: dellmoor", "Dellmoor 1."},
    {CORVELL_PATH, "Usage: corvell", "Corvell 1."},
    {BRANTHOLM_PATH, "Usage: brantholm", "Brantholm 1."},
};

} // namespace

TEST(ProgramCommandLine, HelpAndVersionPrintOnStandardOutputAndEndWithZero)
{
    // Each request pairs its arguments with whether the version prefix or the usage prefix is
    // expected. "survey.dth --help" checks that a file name placed before the switch still only
    // prints the usage text.
    const struct {
        QStringList arguments;
        bool version;
    } requests[] = {
        {{"--help"}, false}, {{"-h"}, false}, {{"/?"}, false}, {{"survey.dth", "--help"}, false}, {{"--version"}, true},
    };
    for (const Program &program : kPrograms) {
        for (const auto &request : requests) {
            // A fresh root for every run, so the empty-folder check below sees only what this one
            // run left.
            TempDir root;
            const ProgramRun run = RunWithoutDisplay(QString::fromLocal8Bit(program.path), request.arguments, root.path());
            // Labels each failure with the program path and its arguments.
            const std::string what = std::string(program.path) + " " + request.arguments.join(' ').toStdString();
            EXPECT_EQ(run.Code, 0) << what << ": " << run.Err.toStdString();
            EXPECT_TRUE(run.Out.startsWith(request.version ? program.version : program.usage))
                << what << ": " << run.Out.toStdString();
            EXPECT_TRUE(run.Err.isEmpty()) << what << ": " << run.Err.toStdString();
            // Nothing started: no log, no settings, nothing taken as a file.
            EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()) << what;
        }
        if (QString::fromLatin1(program.usage).endsWith(QLatin1String("brantholm")))
            continue; // its own usage text is checked with its switches
        // A second --help run, outside the request loop. Its output must mention --version, and
        // every line must fit 80 characters. Because the output is decoded from local 8-bit, the
        // length counts UTF-16 units, not bytes.
        TempDir root;
        const QString usage = QString::fromLocal8Bit(RunWithoutDisplay(QString::fromLocal8Bit(program.path), {"--help"}, root.path()).Out);
        EXPECT_TRUE(usage.contains(QLatin1String("--version"))) << program.path;
        // A trailing newline leaves an empty last piece after the split, which passes the limit.
        for (const QString &line : usage.split(QLatin1Char('\n')))
            EXPECT_LE(line.size(), 80) << line.toStdString();
    }
}

#ifdef TOOLSIM_PATH
// Built only when TOOLSIM_PATH is defined. It uses the same three help spellings and --version as
// the programs, but does not check that the root stays empty afterwards.
TEST(ProgramCommandLine, TheTestToolAnswersHelpAndVersionAsThePrograms)
{
    const struct {
        QStringList arguments;
        const char *begins;
    } requests[] = {{{"--help"}, "Usage: toolsim"}, {{"-h"}, "Usage: toolsim"}, {{"/?"}, "Usage: toolsim"},
                    {{"--version"}, "toolsim 1."}};
    for (const auto &request : requests) {
        TempDir root;
        const ProgramRun run = RunWithoutDisplay(QStringLiteral(TOOLSIM_PATH), request.arguments, root.path());
        const std::string what = "toolsim " + request.arguments.join(' ').toStdString();
        EXPECT_EQ(run.Code, 0) << what << ": " << run.Err.toStdString();
        EXPECT_TRUE(run.Out.startsWith(request.begins)) << what << ": " << run.Out.toStdString();
        EXPECT_TRUE(run.Err.isEmpty()) << what << ": " << run.Err.toStdString();
    }
}
#endif

TEST(ProgramCommandLine, WindowProgramsWithoutADisplaySaySoInOneLine)
{
    for (const Program &program : kPrograms) {
        const QString path = QString::fromLocal8Bit(program.path);
        // A start with no arguments and a start with one file argument must both fail the same
        // way.
        for (const QStringList &arguments : {QStringList {}, QStringList {QStringLiteral("H1.dth")}}) {
            TempDir root;
            const ProgramRun run = RunWithoutDisplay(path, arguments, root.path());
            const std::string what = std::string(program.path) + " " + arguments.join(' ').toStdString();
            EXPECT_EQ(run.Code, 2) << what;
            const QString name = QFileInfo(path).fileName();
            // The message must begin with the executable's file name, taken from its path,
            // followed by ": no display". The newline count of 1 below allows exactly one line
            // ending.
            EXPECT_TRUE(run.Err.startsWith((name + QStringLiteral(": no display")).toLocal8Bit()))
                << what << ": " << run.Err.toStdString();
            EXPECT_EQ(run.Err.count('\n'), 1) << what << ": " << run.Err.toStdString();
            EXPECT_TRUE(run.Out.isEmpty()) << what;
            // Nothing started, so nothing is left behind (no copy of Qt's settings, no log).
            EXPECT_EQ(QDir(root.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()) << what;
        }
    }
}

// A display named but not there: Qt ends the start itself, and the start
// leaves nothing of its own behind under the root.
TEST(ProgramCommandLine, AStartOnADisplayThatIsNotThereLeavesNothingBehind)
{
    for (const Program &program : kPrograms) {
        TempDir root;
        // The fourth argument names a display socket that does not exist. Only a nonzero exit is
        // required, since it is Qt, not the program, that ends the start.
        const ProgramRun run = RunWithoutDisplay(QString::fromLocal8Bit(program.path), {}, root.path(),
                                                 QStringLiteral("unix:/nonexistent/display:0"));
        EXPECT_NE(run.Code, 0) << program.path;
        // Only the "run" folder below the root is checked. A folder that was never made also
        // yields an empty list and passes.
        const QString runFolder = QDir(root.path()).filePath(QStringLiteral("run"));
        EXPECT_EQ(QDir(runFolder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList()) << program.path;
    }
}
