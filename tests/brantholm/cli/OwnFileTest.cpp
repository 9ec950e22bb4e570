// The processing program's own files (its settings, the working copy of the
// processing parameters, its log) made into what is not a regular file, in
// batch mode as a process: the survey is processed on the defaults, standard
// error says once which file is not used and why, and the file is left as it
// was; a link to a regular file is written where it points and stays a link.
#include "CliHarness.h"
#include "platform/InputFile.h"
#include "tests/support/OwnFiles.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using cli::ProgramRoot;
using testing_support::OwnFile;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

// A run that waits on what it opened is killed after this.
constexpr int kKillAfterMs = 60000;

struct OwnFileCase {
    const char *name;
    std::function<QString(const ProgramRoot &)> path;
    qint64 maxSize;       // 0: no bound
    const char *kindName; // as a too-large refusal names it
    // The message: before the path, between the path and the reason, after it.
    const char *before;
    const char *middle;
    const char *after;
    // What a write through a link leaves in the file it points to.
    QByteArray written;
};

void RunOwnFile(const OwnFileCase &own)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    const QString path = own.path(root);
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    for (const OwnFile &form : testing_support::OwnFileForms(QLatin1String(own.kindName), own.maxSize)) {
        SCOPED_TRACE(std::string(own.name) + ", " + form.What);
        ASSERT_TRUE(testing_support::MakeOwnFile(form, path, own.maxSize))
            << "cannot make it (a device node needs the right to make one)";
        QByteArray errors;
        const auto run = cli::StartBrantholm(root, {QStringLiteral("/QP"), survey}, true);
        EXPECT_EQ(cli::FinishBrantholm(*run, &errors, kKillAfterMs), 0) << errors.constData();
        EXPECT_EQ(testing_support::OwnFileChange(form, path, own.maxSize), QString());
        if (form.Made == OwnFile::LinkToRegularFile) {
            EXPECT_TRUE(ReadAll(testing_support::OwnFileTarget(path)).contains(own.written));
            EXPECT_FALSE(errors.contains(QFile::encodeName(path))) << errors.constData();
        } else {
            const QByteArray message = own.before + QFile::encodeName(path) + own.middle + form.Reason.toUtf8() + own.after;
            EXPECT_EQ(errors.count(message), 1) << errors.constData();
        }
    }
}

} // namespace

TEST(BrantholmOwnFiles, Settings)
{
    RunOwnFile({"settings", [](const ProgramRoot &root) { return root.SettingsFile(); }, SETTINGS_FILE.MaxSize,
                SETTINGS_FILE.Name, "The settings file ", " cannot be used: ",
                ". The program uses its default settings and leaves the file unchanged.", "CompatibilityFileCopyDone=1"});
}

// A settings file written by hand: the batch run marks the migration copy
// done in it, and every line written by hand stays, byte for byte.
TEST(BrantholmOwnFiles, HandWrittenSettingsAreKept)
{
    TempDir dir;
    ProgramRoot root(dir.path());
    const QString survey = root.Generate(QStringLiteral("r7"));
    ASSERT_FALSE(survey.isEmpty());
    ASSERT_TRUE(QDir().mkpath(QFileInfo(root.SettingsFile()).absolutePath()));
    QFile settings(root.SettingsFile());
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write(testing_support::HandWrittenSettings());
    settings.close();
    QByteArray errors;
    const auto run = cli::StartBrantholm(root, {QStringLiteral("/QP"), survey}, true);
    EXPECT_EQ(cli::FinishBrantholm(*run, &errors, kKillAfterMs), 0) << errors.constData();
    const QByteArray written = ReadAll(root.SettingsFile());
    EXPECT_TRUE(written.contains("CompatibilityFileCopyDone=1")) << written.constData();
    EXPECT_EQ(testing_support::HandWrittenLinesKept(testing_support::HandWrittenSettings(), written), QString())
        << written.constData();
}

TEST(BrantholmOwnFiles, ProcessingParameters)
{
    RunOwnFile({"processing parameters",
                [](const ProgramRoot &root) { return root.CalibrationFolder() + QStringLiteral("ProcessParam.ini"); }, 0,
                "", "The processing parameter file ", " cannot be written: ",
                ". The parameters are read from the template; the file is left unchanged.", "[Process0]"});
}

TEST(BrantholmOwnFiles, Log)
{
    RunOwnFile({"log", [](const ProgramRoot &root) { return root.LogFile(); }, 0, "", "The log file ",
                " cannot be written: ", ". The program logs nothing there and leaves the file unchanged.",
                "Program Start"});
}
