// The editor's and the control program's own files (settings, log) made into
// what is not a regular file, each program run as a process on Qt's
// offscreen platform in a root of its own: the program starts on its
// defaults, standard error says once which file is not used and why, and the
// file is left as it was; a link to a regular file is written where it
// points and stays a link. A settings file that is a folder or cannot be
// written is said the same way; one written by hand keeps every line it had;
// a run killed with -9 leaves nothing in TMPDIR.
#include "platform/InputFile.h"
#include "tests/support/OwnFiles.h"
#include "tests/support/TempDir.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>
#include <functional>
#include <gtest/gtest.h>
#include <sys/prctl.h>

using testing_support::OwnFile;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

const QString kAppData = QStringLiteral("/appdata/Tarnwick/Vortrel/");
const QString kConfig = QStringLiteral("/config/Tarnwick/");

const char kSettingsBefore[] = "The settings file ";
const char kSettingsMiddle[] = " cannot be used: ";
const char kSettingsAfter[] = ". The program uses its default settings and leaves the file unchanged.";
const char kLogBefore[] = "The log file ";
const char kLogMiddle[] = " cannot be written: ";
const char kLogAfter[] = ". The program logs nothing there and leaves the file unchanged.";

struct OwnFileCase {
    const char *program;
    QString file;         // below the root
    bool settings;        // a settings file (else the log)
    QString started;      // a file below the root that holds `startedText` once the program has started
    QByteArray startedText;
};

// Runs the program until `started` holds its text (at most two minutes),
// then kills it; its standard error, or "" with `hung` set. `temporary`, when
// given, is the program's TMPDIR.
QByteArray RunUntilStarted(const QString &program, const QString &root, const QString &started,
                           const QByteArray &startedText, bool *hung, const QString &temporary = QString())
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORTREL_ROOT"), root);
    if (!temporary.isEmpty())
        environment.insert(QStringLiteral("TMPDIR"), temporary);
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setWorkingDirectory(root);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
    process.start(program, {});
    QDeadlineTimer deadline(120000);
    while (!ReadAll(started).contains(startedText) && process.state() != QProcess::NotRunning
           && !deadline.hasExpired())
        process.waitForFinished(20);
    *hung = !ReadAll(started).contains(startedText);
    process.kill();
    process.waitForFinished();
    return process.readAllStandardError();
}

void RunOwnFile(const OwnFileCase &own)
{
    const qint64 maxSize = own.settings ? SETTINGS_FILE.MaxSize : 0;
    for (const OwnFile &form : testing_support::OwnFileForms(QLatin1String(SETTINGS_FILE.Name), maxSize)) {
        SCOPED_TRACE(std::string(own.program) + " " + own.file.toStdString() + ", " + form.What);
        TempDir root;
        const QString path = root.path() + own.file;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        ASSERT_TRUE(testing_support::MakeOwnFile(form, path, maxSize))
            << "cannot make it (a device node needs the right to make one)";
        bool hung = false;
        const QByteArray errors = RunUntilStarted(QString::fromLocal8Bit(own.program), root.path(),
                                                  root.path() + own.started, own.startedText, &hung);
        EXPECT_FALSE(hung) << errors.constData();
        EXPECT_EQ(testing_support::OwnFileChange(form, path, maxSize), QString());
        if (form.Made == OwnFile::LinkToRegularFile) {
            EXPECT_NE(ReadAll(testing_support::OwnFileTarget(path)), "a user's own text\n");
            EXPECT_FALSE(errors.contains(QFile::encodeName(path))) << errors.constData();
        } else {
            const QByteArray message = (own.settings ? kSettingsBefore : kLogBefore) + QFile::encodeName(path)
                                       + (own.settings ? kSettingsMiddle : kLogMiddle) + form.Reason.toUtf8()
                                       + (own.settings ? kSettingsAfter : kLogAfter);
            EXPECT_EQ(errors.count(message), 1) << errors.constData();
        }
    }
}

// Every settings file of the program written by hand, the program started
// (which writes its version values and counts into them): every line of the
// hand-written text is still there, byte for byte and in its order. Killed
// with -9, the program leaves nothing in its TMPDIR.
void RunHandWritten(const char *program, const QStringList &files, const QString &started,
                    const QByteArray &startedText)
{
    TempDir root, temporary;
    for (const QString &file : files) {
        ASSERT_TRUE(QDir().mkpath(QFileInfo(root.path() + file).absolutePath()));
        QFile settings(root.path() + file);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write(testing_support::HandWrittenSettings());
    }
    bool hung = false;
    const QByteArray errors = RunUntilStarted(QString::fromLocal8Bit(program), root.path(), root.path() + started,
                                              startedText, &hung, temporary.path());
    EXPECT_FALSE(hung) << errors.constData();
    for (const QString &file : files) {
        SCOPED_TRACE(file.toStdString());
        const QByteArray written = ReadAll(root.path() + file);
        EXPECT_EQ(testing_support::HandWrittenLinesKept(testing_support::HandWrittenSettings(), written), QString())
            << written.constData();
    }
    EXPECT_EQ(QDir(temporary.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList());
}

// A settings file that is a folder, cannot be written, or links into a folder
// that takes no new files: the program starts, and standard error says once
// which file and why. A folder is said in a box too, which the program waits
// on: its run is over once the log (`log` below the root) has said it.
void RunUnwritable(const OwnFileCase &own, const QString &log)
{
    for (const testing_support::UnwritableFile &form : testing_support::UnwritableFileForms()) {
        SCOPED_TRACE(std::string(own.program) + " " + own.file.toStdString() + ", " + form.What);
        TempDir root;
        const QString path = root.path() + own.file;
        ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
        const QString reason = testing_support::MakeUnwritableFile(form, path);
        if (reason.isEmpty()) {
            ADD_FAILURE() << "cannot make it";
            continue;
        }
        const bool folder = form.Made == testing_support::UnwritableFile::Folder;
        const QByteArray message =
            folder ? kSettingsBefore + QFile::encodeName(path) + kSettingsMiddle + reason.toUtf8() + kSettingsAfter
                   : "The settings file " + QFile::encodeName(path) + " cannot be written: " + reason.toUtf8()
                         + ". The program reads it, keeps this run's settings until it ends and tries again at its "
                           "next change of the settings.";
        bool hung = false;
        const QByteArray errors =
            RunUntilStarted(QString::fromLocal8Bit(own.program), root.path(), root.path() + (folder ? log : own.started),
                            folder ? message : own.startedText, &hung);
        testing_support::ReleaseUnwritableFile(path);
        EXPECT_FALSE(hung) << errors.constData();
        EXPECT_EQ(errors.count(message), 1) << errors.constData();
    }
}

} // namespace

TEST(OwnFiles, EditorKeepsHandWrittenSettings)
{
    RunHandWritten(DELLMOOR_PATH, {kAppData + QStringLiteral("DiraVivare.ini"), kConfig + QStringLiteral("Vortrel.ini")},
                   kAppData + QStringLiteral("DellmoorLog.txt"), "Data path: ");
}

TEST(OwnFiles, ControlProgramKeepsHandWrittenSettings)
{
    RunHandWritten(CORVELL_PATH,
                   {kConfig + QStringLiteral("Vortrel/CommonGyroProgram.ini"),
                    kConfig + QStringLiteral("Vortrel/SurveyGyroProgram.ini")},
                   kConfig + QStringLiteral("Vortrel/SurveyGyroProgram.ini"), "INI_Corvell=");
}

TEST(OwnFiles, EditorSaysWhichSettingsCannotBeWritten)
{
    const QString log = kAppData + QStringLiteral("DellmoorLog.txt");
    RunUnwritable({DELLMOOR_PATH, kAppData + QStringLiteral("DiraVivare.ini"), true, log, "Data path: "}, log);
    RunUnwritable({DELLMOOR_PATH, kConfig + QStringLiteral("Vortrel.ini"), true, log, "Data path: "}, log);
}

TEST(OwnFiles, ControlProgramSaysWhichSettingsCannotBeWritten)
{
    const QString common = kConfig + QStringLiteral("Vortrel/CommonGyroProgram.ini");
    const QString survey = kConfig + QStringLiteral("Vortrel/SurveyGyroProgram.ini");
    const QString log = kAppData + QStringLiteral("CorvellLog.txt");
    RunUnwritable({CORVELL_PATH, common, true, survey, "INI_Corvell="}, log);
    RunUnwritable({CORVELL_PATH, survey, true, common, "INI_Corvell="}, log);
}

TEST(OwnFiles, Editor)
{
    const QString log = kAppData + QStringLiteral("DellmoorLog.txt");
    const QString settings = kAppData + QStringLiteral("DiraVivare.ini");
    RunOwnFile({DELLMOOR_PATH, settings, true, log, "Data path: "});
    RunOwnFile({DELLMOOR_PATH, kConfig + QStringLiteral("Vortrel.ini"), true, log, "Data path: "});
    RunOwnFile({DELLMOOR_PATH, log, false, settings, "INI_Edit="});
}

TEST(OwnFiles, ControlProgram)
{
    const QString common = kConfig + QStringLiteral("Vortrel/CommonGyroProgram.ini");
    const QString survey = kConfig + QStringLiteral("Vortrel/SurveyGyroProgram.ini");
    RunOwnFile({CORVELL_PATH, common, true, survey, "INI_Corvell="});
    RunOwnFile({CORVELL_PATH, survey, true, common, "INI_Corvell="});
    RunOwnFile({CORVELL_PATH, kAppData + QStringLiteral("CorvellLog.txt"), false, survey, "INI_Corvell="});
}
