// The settings file as a batch run meets it: written by hand, held locked by
// another program, or on a disk that takes no more.
#include "CliHarness.h"
#include "tests/support/FileSizeLimit.h"
#include "tests/support/OwnFiles.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <gtest/gtest.h>

using cli::ProgramRoot;
using cli::RunBrantholm;
using testing_support::FileSizeLimit;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// Keeps a broken test from hanging; no expected length of anything.
constexpr int kGuardMs = 120000;

void WriteSettings(const ProgramRoot &root, const QByteArray &text)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(root.SettingsFile()).absolutePath()));
    QFile settings(root.SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(settings.write(text), text.size());
}

// The result text file of a batch run on `survey`.
QString ResultsOf(const QString &survey)
{
    return QFileInfo(survey).absolutePath() + QLatin1Char('/') + QFileInfo(survey).completeBaseName()
           + QStringLiteral(".txt");
}

// The result text file of a batch run on `survey` with the settings `text`.
QByteArray ResultsWith(const ProgramRoot &root, const QString &survey, const QByteArray &text)
{
    WriteSettings(root, text);
    const QString results = ResultsOf(survey);
    QFile::remove(results);
    QByteArray errors;
    EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 0) << errors.constData();
    return ReadAll(results);
}

// The result text file of a batch run on `survey` with depths in feet, ""
// when the run gave none or the same as in metres.
QByteArray ResultsInFeet(const ProgramRoot &root, const QString &survey)
{
    const QByteArray feet = ResultsWith(root, survey, "[Units]\r\nDepth=ft\r\n");
    const QByteArray metres = ResultsWith(root, survey, "[Units]\r\nDepth=m\r\n");
    EXPECT_NE(feet, metres) << "the depth unit changes nothing";
    return feet == metres ? QByteArray() : feet;
}

// A survey generated from the R7 preset in a program root of its own.
class BrantholmBatchSettings : public testing::Test {
protected:
    void SetUp() override
    {
        survey = root.Generate(QStringLiteral("r7"));
        ASSERT_FALSE(survey.isEmpty());
    }
    TempDir dir;
    ProgramRoot root {dir.path()};
    QString survey;
};

} // namespace

// The depth unit as people write it by hand: blanks around the '=' or after
// the value, quotes, a line ending CR CR LF; each gives the results in feet.
TEST_F(BrantholmBatchSettings, TheDepthUnitWrittenByHandIsTheUnitOfTheResults)
{
    const QByteArray feet = ResultsInFeet(root, survey);
    ASSERT_FALSE(feet.isEmpty());
    for (const QByteArray &line : {QByteArray("Depth = ft\r\n"), QByteArray("Depth=ft \r\n"), QByteArray("Depth=\"ft\"\r\n"),
                                   QByteArray("  Depth\t=\t'ft'\n"), QByteArray("Depth=ft\r\r\n")}) {
        SCOPED_TRACE(line.toStdString());
        EXPECT_EQ(ResultsWith(root, survey, "; by hand\r\n[Units]\r\n" + line + "Angle=deg\r\n"), feet);
    }
}

// Section and value names in another letter case, and the unit in another,
// are the same names and unit, as Windows ini readers take them.
TEST_F(BrantholmBatchSettings, NamesAndUnitsInAnotherLetterCaseAreTheSame)
{
    const QByteArray feet = ResultsInFeet(root, survey);
    ASSERT_FALSE(feet.isEmpty());
    for (const QByteArray &text : {QByteArray("[units]\ndepth=ft\n"), QByteArray("[UNITS]\r\nDEPTH=FT\r\n"),
                                   QByteArray("[uNiTs]\nDepth=Ft\n")}) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(ResultsWith(root, survey, text), feet);
    }
}

// A settings file that can be read but not written (immutable, or a link
// into a folder that takes no new files) is read: the run ends 0 with the
// results it gives when it can be written, says once that it cannot be
// written, and leaves it as it was.
TEST_F(BrantholmBatchSettings, ASettingsFileThatCanBeReadButNotWrittenIsRead)
{
    const QByteArray written = ResultsWith(root, survey, testing_support::HandWrittenSettings());
    ASSERT_FALSE(written.isEmpty());
    ASSERT_NE(written, ResultsWith(root, survey, "[Units]\r\nDepth=m\r\n"));
    const QString results = ResultsOf(survey);
    for (const testing_support::UnwritableFile &form : testing_support::UnwritableFileForms()) {
        if (form.Made == testing_support::UnwritableFile::Folder)
            continue; // no file to read: the key cannot be opened (111)
        SCOPED_TRACE(form.What);
        QFile::remove(root.SettingsFile());
        const QString reason = testing_support::MakeUnwritableFile(form, root.SettingsFile());
        ASSERT_FALSE(reason.isEmpty()) << "cannot make it";
        const QString target = QFileInfo(root.SettingsFile()).canonicalFilePath();
        const QByteArray before = ReadAll(target);
        QFile::remove(results);
        QByteArray errors;
        EXPECT_EQ(RunBrantholm(root, {QStringLiteral("/QP"), survey}, &errors), 0) << errors.constData();
        testing_support::ReleaseUnwritableFile(root.SettingsFile());
        EXPECT_EQ(ReadAll(results), written);
        EXPECT_EQ(ReadAll(target), before);
        const QByteArray said = "The settings file " + QFile::encodeName(root.SettingsFile()) + " cannot be written: "
                                + reason.toUtf8()
                                + ". The program reads it, keeps this run's settings until it ends and tries again "
                                  "at its next change of the settings.";
        EXPECT_EQ(errors.count(said), 1) << errors.constData();
        EXPECT_FALSE(errors.contains("Cannot open program registry key")) << errors.constData();
        QFile::remove(root.SettingsFile());
        QDir(testing_support::LockedFolderOf(root.SettingsFile())).removeRecursively();
    }
}

// Another program holds the settings file's lock for as long as it likes:
// the run goes on after a few seconds, says once which file is held, and
// writes what it had to write once the lock is let go before it ends.
TEST_F(BrantholmBatchSettings, ALockHeldByAnotherProgramIsSaidAndTheSettingsWrittenOnceLetGo)
{
    const QByteArray before = "; by hand\n[Units]\nDepth=ft\n";
    WriteSettings(root, before);

    QProcess holder;
    holder.start(QStringLiteral("flock"),
                 {root.SettingsFile(), QStringLiteral("-c"), QStringLiteral("echo locked; read line")});
    ASSERT_TRUE(holder.waitForReadyRead(kGuardMs)) << "flock did not start";
    ASSERT_EQ(holder.readLine(), "locked\n");

    const auto run = cli::StartBrantholm(root, {QStringLiteral("/QP"), survey}, true);
    run->setReadChannel(QProcess::StandardError);
    const QByteArray said = "The settings file " + QFile::encodeName(root.SettingsFile())
                            + " is locked by another program.";
    QByteArray errors;
    while (!errors.contains(said) && run->state() != QProcess::NotRunning && run->waitForReadyRead(kGuardMs))
        errors += run->readAllStandardError();
    ASSERT_TRUE(errors.contains(said)) << errors.constData();
    EXPECT_EQ(ReadAll(root.SettingsFile()), before);
    holder.write("go\n");
    ASSERT_TRUE(holder.waitForFinished(kGuardMs));

    QByteArray rest;
    EXPECT_EQ(cli::FinishBrantholm(*run, &rest, kGuardMs), 0) << (errors + rest).constData();
    errors += rest;
    EXPECT_EQ(errors.count(said), 1) << errors.constData();
    EXPECT_EQ(ReadAll(root.SettingsFile()), "CompatibilityFileCopyDone=1\n" + before)
        << ReadAll(root.SettingsFile()).constData();
    EXPECT_TRUE(ReadAll(root.LogFile()).contains(said));
}

// A disk that takes no more (the file size limit fails the writes the same
// way): the settings file is left as it was and the run says once that it
// could not be written, and once at its end that its settings are not in it,
// on standard error and in its log.
TEST_F(BrantholmBatchSettings, ASettingsFileThatCannotBeWrittenOnAFullDiskIsSaid)
{
    // Larger than the results and the log, so that only the settings meet the limit.
    QByteArray before = "[Units]\nDepth=ft\n";
    while (before.size() < 512 << 10)
        before += "; a comment line that makes the settings file long\n";
    WriteSettings(root, before);

    // The run inherits the limit; this process lifts it once the run has started.
    std::unique_ptr<QProcess> run;
    bool started = false;
    {
        const FileSizeLimit full(rlim_t(before.size()));
        ASSERT_TRUE(full.Active());
        run = cli::StartBrantholm(root, {QStringLiteral("/QP"), survey}, true);
        started = run->waitForStarted(kGuardMs);
    }
    ASSERT_TRUE(started);

    QByteArray errors;
    EXPECT_EQ(cli::FinishBrantholm(*run, &errors, kGuardMs), 0) << errors.constData();
    const QByteArray said = "The settings file " + QFile::encodeName(root.SettingsFile()) + " could not be written (";
    EXPECT_EQ(errors.count(said), 1) << errors.constData();
    EXPECT_TRUE(ReadAll(root.LogFile()).contains(said));
    // Tried once more as the run ends, in vain: said too, for nothing is kept after it.
    const QByteArray lost = "The settings file " + QFile::encodeName(root.SettingsFile())
                            + " could still not be written when the program ended";
    EXPECT_EQ(errors.count(lost), 1) << errors.constData();
    EXPECT_TRUE(ReadAll(root.LogFile()).contains(lost));
    EXPECT_EQ(ReadAll(root.SettingsFile()), before);
}
