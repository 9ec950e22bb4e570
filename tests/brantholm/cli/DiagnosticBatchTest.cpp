// A batch run with the Setup form's diagnostic boxes stored ticked: the
// command line's file-output number names or switches off the debug and
// semi-processed files, and a debug file that cannot be created ends the run
// with the open pipeline's 207.
#include "CliHarness.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using cli::ProgramRoot;
using cli::RunBrantholm;
using testing_support::TempDir;

namespace {

void StoreDiagnosticBoxes(const ProgramRoot &root)
{
    QDir().mkpath(QFileInfo(root.SettingsFile()).absolutePath());
    QFile settings(root.SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[Display]\nExpert=true\nDebug=true\nSemiProcessOutput=true\n");
}

// The files beside the survey other than its result files.
QStringList DiagnosticFiles(const ProgramRoot &root)
{
    return QDir(root.Surveys()).entryList({QStringLiteral("*_*.txt")}, QDir::Files, QDir::Name);
}

struct BatchCase {
    const char *fileSwitch; // "" for none
    bool debugPathTaken;    // a folder stands where the debug file goes
    int exitCode;
    QStringList files;
};

TEST(BrantholmBatch, DiagnosticFilesFollowTheFileOutputNumber)
{
    const BatchCase cases[] = {
        {"", false, 0, {"A1_ACCEL_GYRO.txt", "A1_BREAKOUT.txt", "A1_DEBUG.txt", "A1_SEMI.txt", "A1_Z_GYRO.txt"}},
        {"/FS3", false, 0,
         {"A1_ACCEL_GYRO_3.txt", "A1_BREAKOUT_3.txt", "A1_DEBUG3.txt", "A1_SEMI_3.txt", "A1_Z_GYRO_3.txt"}},
        {"/FS0", false, 0, {}},
        {"", true, 207, {}},
    };
    for (const BatchCase &c : cases) {
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("r7"));
        ASSERT_FALSE(survey.isEmpty());
        StoreDiagnosticBoxes(root);
        if (c.debugPathTaken) {
            ASSERT_TRUE(QDir(root.Surveys()).mkdir(QStringLiteral("A1_DEBUG.txt")));
        }
        QStringList arguments{QStringLiteral("/QP")};
        if (*c.fileSwitch)
            arguments << QString::fromLatin1(c.fileSwitch);
        EXPECT_EQ(RunBrantholm(root, arguments << survey), c.exitCode) << c.fileSwitch;
        EXPECT_EQ(DiagnosticFiles(root), c.files) << c.fileSwitch;
    }
}

// A run that ends through a fixed exit code (here 110: the magnetic reference
// needs a user) still puts the diagnostics written up to then in place.
TEST(BrantholmBatch, FixedExitKeepsTheDiagnosticsWritten)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("magnetic-reference"));
    ASSERT_FALSE(survey.isEmpty());
    StoreDiagnosticBoxes(root);
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}), 110);
    const QStringList files = DiagnosticFiles(root);
    EXPECT_TRUE(files.contains(QStringLiteral("M1_DEBUG.txt"))) << files.join(QLatin1Char(' ')).toStdString();
    QFile debug(root.Surveys() + QStringLiteral("/M1_DEBUG.txt"));
    ASSERT_TRUE(debug.open(QIODevice::ReadOnly));
    EXPECT_TRUE(debug.readAll().contains("Match at pseudo time"));
    // No temporary file of the writer is left behind.
    EXPECT_TRUE(QDir(root.Surveys()).entryList({QStringLiteral("*.txt.*")}, QDir::Files).isEmpty());
}

} // namespace
