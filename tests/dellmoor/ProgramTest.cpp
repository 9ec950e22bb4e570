// The editor as a program: started the way the processing program starts it
// (from its own folder, detached) and with a file on its command line; and a
// survey edited and saved, then processed by the processing program in batch
// mode.
#include "brantholm/cli/CliHarness.h"
#include "dellmoor/core/DepthGridEdits.h"
#include "dellmoor/core/DepthGridReader.h"
#include "dellmoor/core/DepthGridWriter.h"
#include "lib/common/Dialogs.h"
#include "platform/Folders.h"
#include "platform/Launcher.h"
#include "platform/ScriptedMessageService.h"
#include "tests/support/TempDir.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <gtest/gtest.h>

using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Waits until `done`, at most two minutes.
bool WaitFor(const std::function<bool()> &done)
{
    QDeadlineTimer deadline(120000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(20);
    }
    return true;
}

bool Running(qint64 pid)
{
    return ::kill(pid_t(pid), 0) == 0;
}

} // namespace

TEST(EditorProgram, StartsFromTheProgramFolderWithAndWithoutAFile)
{
    // The program folder the processing program starts it from.
    const QString programFolder = QFileInfo(QStringLiteral(DELLMOOR_PATH)).absolutePath() + QLatin1Char('/');
    ASSERT_TRUE(QFileInfo::exists(programFolder + QStringLiteral("brantholm")));
    TempDir root;
    const cli::RootedAt rooted(root.path());
    const QString log = root.file(QStringLiteral("appdata/Tarnwick/Vortrel/DellmoorLog.txt"));
    TempDir data;
    data.write(QStringLiteral("H1.dth"), "HN H1\r\nDG 1765702800 1.0 (x)\r\n");

    const struct {
        QStringList arguments;
        QByteArray shows; // a log line that tells the start went that far
    } cases[] = {
        {{}, "Data path: "},
        {{data.file(QStringLiteral("H1.dth"))}, "Please be careful making changes."},
    };
    for (const auto &c : cases) {
        QFile::remove(log);
        qint64 pid = 0;
        QString error;
        ASSERT_TRUE(platform::StartProgram(programFolder + QStringLiteral("dellmoor"), c.arguments, {}, &error, &pid))
            << error.toStdString();
        EXPECT_TRUE(WaitFor([&] { return ReadAll(log).contains(c.shows); })) << c.shows.constData();
        const QByteArray text = ReadAll(log);
        EXPECT_TRUE(text.contains("***** Program Start *****"));
        EXPECT_EQ(text.contains("Please be careful"), !c.arguments.isEmpty());
        ::kill(pid_t(pid), SIGTERM);
        EXPECT_TRUE(WaitFor([&] { return !Running(pid); }));
    }
    // The file was only read.
    EXPECT_FALSE(QFile::exists(data.file(QStringLiteral("H1.dt1"))));
}

TEST(EditorProgram, AFileWhoseNameIsNotUtf8IsOpenedByTheBytesOfItsName)
{
    TempDir root;
    const cli::RootedAt rooted(root.path());
    const QString log = root.file(QStringLiteral("appdata/Tarnwick/Vortrel/DellmoorLog.txt"));
    TempDir data;
    const QByteArray name = QFile::encodeName(data.path()) + "/\xff\xfe\x80.dth";
    std::FILE *file = std::fopen(name.constData(), "wb");
    ASSERT_NE(file, nullptr);
    std::fputs("HN H1\r\nDG 1765702800 1.0 (x)\r\n", file);
    std::fclose(file);

    // A QProcess argument reaches the program as UTF-8; the shell hands the
    // bytes over as they are.
    QProcess program;
    program.setWorkingDirectory(data.path());
    program.start(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), QStringLiteral("exec \"$0\" \"$(printf \"$1\")\""),
                                              QStringLiteral(DELLMOOR_PATH), QStringLiteral("\\377\\376\\200.dth")});
    ASSERT_TRUE(program.waitForStarted());
    EXPECT_TRUE(WaitFor([&] {
        const QByteArray text = ReadAll(log);
        return text.contains("Please be careful") || text.contains("Could not open");
    }));
    EXPECT_TRUE(ReadAll(log).contains("Please be careful")) << ReadAll(log).toStdString();
    program.kill();
    program.waitForFinished();
    // A name that is no UTF-8 is beyond the temporary folder's own removal.
    std::remove(name.constData());
}

TEST(EditorProgram, AnEditedSurveyIsProcessedInBatchMode)
{
    SetDialogsBuild(DialogsBuild::Dellmoor);
    platform::ScriptedMessageService boxes;
    TempDir folder;
    const cli::ProgramRoot root(folder.path());
    const QString path = root.Generate(QStringLiteral("pauses-references"));
    ASSERT_FALSE(path.isEmpty());

    // Every depth and angle re-entered as shown, the second hole renamed:
    // each such line is written anew in the editor's own format.
    TDepthGrid grid;
    ASSERT_TRUE(ReadDepthFile(grid, path).opened);
    int edited = 0;
    for (size_t row = 0; row < grid.Rows.size(); ++row) {
        const TDepthRow &r = grid.Rows[row];
        if (r.depth() && r.code != TARGET_IGNORE)
            edited += ChangeNumber(grid, int(row), ColDepth, *r.depth());
        else if (r.angle() && r.code != TARGET_IGNORE)
            edited += ChangeNumber(grid, int(row), ColAngle, *r.angle());
    }
    ASSERT_GT(edited, 10);
    TBackupSave save;
    ASSERT_TRUE(SaveDepthGrid(grid, path, save));
    EXPECT_EQ(boxes.Count(), 0u);
    const QByteArray text = ReadAll(path);
    EXPECT_TRUE(text.contains("(UTC "));
    EXPECT_NE(text, ReadAll(BackupName(path, 1)));

    EXPECT_EQ(cli::RunBrantholm(root, {QStringLiteral("/QP"), path}), 0);
    EXPECT_FALSE(QDir(root.Surveys()).entryList({QStringLiteral("*.txt")}).isEmpty());
}

TEST(EditorProgram, DirectionsTypedAsAFullTurnMoreOrLessAreProcessedAsTheSameDirections)
{
    // The survey's reference azimuth and declination typed again one turn
    // away (360 degrees more or less, in gons 400): the processing reads
    // every line as typed, and the stations' results are the survey's own.
    SetDialogsBuild(DialogsBuild::Dellmoor);
    platform::ScriptedMessageService boxes;
    const auto results = [](const cli::ProgramRoot &root, const QString &path) {
        QByteArray errors;
        EXPECT_EQ(cli::RunBrantholm(root, {QStringLiteral("/QP"), path}, &errors), 0) << errors.toStdString();
        EXPECT_FALSE(errors.contains("refused")) << errors.toStdString();
        return ReadAll(root.Surveys() + QStringLiteral("A1.txt"));
    };
    TempDir asGenerated;
    const cli::ProgramRoot original(asGenerated.path());
    const QString originalPath = original.Generate(QStringLiteral("r8"));
    ASSERT_FALSE(originalPath.isEmpty());
    const QByteArray expected = results(original, originalPath);
    ASSERT_FALSE(expected.isEmpty());

    for (const double factor : {DegreeFactor, GonFactor}) {
        SCOPED_TRACE(factor);
        TempDir folder;
        const cli::ProgramRoot root(folder.path());
        const QString path = root.Generate(QStringLiteral("r8"));
        ASSERT_FALSE(path.isEmpty());
        TDepthGrid grid;
        grid.AngleFactor = factor;
        ASSERT_TRUE(ReadDepthFile(grid, path).opened);
        const double turn = factor * 2 * M_PI;
        int turned = 0;
        for (size_t row = 0; row < grid.Rows.size(); ++row) {
            const TDepthRow &r = grid.Rows[row];
            if (r.code == TARGET_SIGHTED_AZIMUTH || r.code == TARGET_KNOWN_AZIMUTH || r.code == TARGET_DECLINATION) {
                const double shown = *r.angle();
                ASSERT_TRUE(ChangeNumber(grid, int(row), ColAngle, shown > 0 ? shown - turn : shown + turn));
                ++turned;
            }
        }
        ASSERT_GE(turned, 2);
        TBackupSave save;
        ASSERT_TRUE(SaveDepthGrid(grid, path, save));
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_EQ(cli::ResultsDiffer(results(root, path), expected, 0.011).toStdString(), "");
    }
}
