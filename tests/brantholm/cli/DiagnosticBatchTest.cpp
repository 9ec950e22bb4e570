// A batch run with the Setup form's diagnostic boxes stored ticked: the
// command line's file-output number names or switches off the debug and
// semi-processed files, and a debug file that cannot be created ends the run
// with the open pipeline's 207.
#include "CliHarness.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OwnFiles.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>
#include <optional>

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

// A diagnostic file that cannot be written (the earlier file of its name
// immutable, or the disk full) is said on standard error with the system's
// reason, the earlier file stays as it was, the results are saved, and the
// run ends with the code of a diagnostic file that cannot be opened, 207.
TEST(BrantholmBatch, ADiagnosticFileNotWrittenIsSaidAndEndsWith207AfterSaving)
{
    const struct {
        const char *name;
        const char *what;
        bool diskFull; // else the earlier file is immutable
    } cases[] = {
        {"A1_BREAKOUT.txt", "breakout data file", false},
        {"A1_SEMI.txt", "semi-processed data file", false},
        {"A1_DEBUG.txt", "debug data file", false},
        {"A1_ACCEL_GYRO.txt", "semi-processed accel data file", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.name) + (c.diskFull ? ", disk full" : ", immutable"));
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("r7"));
        ASSERT_FALSE(survey.isEmpty());
        StoreDiagnosticBoxes(root);
        const QString path = root.Surveys() + QString::fromLatin1(c.name);
        QFile earlier(path);
        ASSERT_TRUE(earlier.open(QIODevice::WriteOnly));
        earlier.write("earlier file\r\n");
        earlier.close();
        QString reason;
        std::optional<testing_support::FileSizeLimit> full;
        if (c.diskFull) {
            // Room for the result files, the settings and the other
            // diagnostic files of this survey, not for its packet file.
            full.emplace(128 << 10);
            ASSERT_TRUE(full->Active());
            reason = QString::fromLocal8Bit(std::strerror(EFBIG));
        } else {
            if (!testing_support::SetImmutable(path, true)) {
                std::printf("%s: skipped, no right to make a file immutable here\n", c.name);
                continue;
            }
            reason = QString::fromLocal8Bit(std::strerror(EPERM));
        }
        QByteArray standardError;
        const int exitCode = RunBrantholm(root, {QStringLiteral("/QP"), survey}, &standardError);
        full.reset();
        testing_support::SetImmutable(path, false);
        EXPECT_EQ(exitCode, 207) << standardError.toStdString();
        const QString said = QStringLiteral("Could not write ") + QString::fromLatin1(c.what) + QLatin1Char(' ') + path +
                             QStringLiteral(": ") + reason;
        EXPECT_TRUE(QString::fromLocal8Bit(standardError).contains(said)) << standardError.toStdString();
        EXPECT_TRUE(standardError.contains("brantholm: exit code 207: ")) << standardError.toStdString();
        QFile kept(path);
        ASSERT_TRUE(kept.open(QIODevice::ReadOnly));
        EXPECT_EQ(kept.readAll(), QByteArray("earlier file\r\n"));
        // The results were saved all the same.
        EXPECT_TRUE(QFile::exists(root.Surveys() + QStringLiteral("A1.txt")));
        EXPECT_TRUE(QFile::exists(root.Surveys() + QStringLiteral("A1.csv")));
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
