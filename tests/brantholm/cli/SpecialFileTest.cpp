// Every file the processing program reads from outside, replaced by what is
// not a file of its kind, in batch mode as a process: the run is refused at
// once, standard error names the file and says what it is, the exit code is
// the one of a file that cannot be read, and nothing is written beside it.
#include "CliHarness.h"
#include "tests/support/SpecialFiles.h"
#include "tests/support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>

using cli::ProgramRoot;
using testing_support::ReadAll;
using testing_support::SpecialFile;
using testing_support::TempDir;

namespace {

// A refused run ends within a second; a run that waits on what it opened is
// killed after this, so the test never hangs.
constexpr int kKillAfterMs = 60000;

constexpr int kHeaderFailed = 201;
constexpr int kNoCalibration = 203;

// Entries of a folder, without the program's own files that every run
// writes there (its log, the working copy of the processing parameters).
QStringList Entries(const QString &folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
    entries.removeAll(QStringLiteral("BrantholmLog.txt"));
    entries.removeAll(QStringLiteral("ProcessParam.ini"));
    return entries;
}

// Drops the depth/time file's ":CA" lines: the survey carries no calibration.
void DropSurveyCalibration(const QString &depthFile)
{
    QByteArray kept;
    for (const QByteArray &line : ReadAll(depthFile).split('\n'))
        if (!line.startsWith(":CA"))
            kept += line + '\n';
    QFile file(depthFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(kept.chopped(1));
}

struct Reader {
    const char *name;
    TInputFileKind kind;
    // With the survey's calibration in the depth/time file.
    bool surveyCalibration;
    // The paths the special file is made at, from the root and the survey.
    std::function<QStringList(const ProgramRoot &, const QString &survey)> paths;
    // The message's text before the path.
    QByteArray message;
    int code;
};

QString Sibling(const QString &survey, const char *extension)
{
    const QFileInfo info(survey);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + QLatin1String(extension);
}

// The calibration files of the survey's tool, named by the generator's file.
QString CalibrationFile(const ProgramRoot &root, const char *extension)
{
    const QStringList generated = QDir(root.Surveys()).entryList({QStringLiteral("*.cal")});
    return generated.isEmpty() ? QString()
                               : root.CalibrationFolder() + QFileInfo(generated[0]).completeBaseName()
                                     + QLatin1String(extension);
}

void RunReader(const Reader &reader)
{
    for (const SpecialFile &special : testing_support::SpecialFiles(reader.kind)) {
        SCOPED_TRACE(std::string(reader.name) + ", " + special.What);
        TempDir dir;
        ProgramRoot root(dir.path());
        const QString survey = root.Generate(QStringLiteral("r7"), false);
        ASSERT_FALSE(survey.isEmpty());
        if (!reader.surveyCalibration)
            DropSurveyCalibration(survey);
        const QStringList paths = reader.paths(root, survey);
        for (const QString &path : paths) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            ASSERT_TRUE(MakeSpecialFile(special, reader.kind, path)) << path.toStdString();
        }
        const QString folder = QFileInfo(paths[0]).absolutePath();
        const QStringList before = Entries(folder);
        const QStringList surveysBefore = Entries(root.Surveys());

        QByteArray errors;
        const auto run = cli::StartBrantholm(root, {QStringLiteral("/QP"), survey}, true);
        EXPECT_EQ(cli::FinishBrantholm(*run, &errors, kKillAfterMs), reader.code);
        bool named = false;
        for (const QString &path : paths)
            named = named || errors.contains(reader.message + QFile::encodeName(path) + ": " + special.Reason.toUtf8());
        EXPECT_TRUE(named) << errors.constData();
        EXPECT_EQ(Entries(folder), before);
        if (reader.code != 0) {
            EXPECT_EQ(Entries(root.Surveys()), surveysBefore);
        }
    }
}

TEST(BrantholmSpecialFiles, DepthTimeFile)
{
    RunReader({"depth/time file", DEPTH_TIME_FILE, true,
               [](const ProgramRoot &, const QString &survey) { return QStringList{Sibling(survey, ".dth")}; },
               "Could not open survey depth file ", kHeaderFailed});
}

TEST(BrantholmSpecialFiles, SurveyDataFile)
{
    RunReader({"survey data file", SURVEY_DATA_FILE, true,
               [](const ProgramRoot &, const QString &survey) { return QStringList{Sibling(survey, ".sry")}; },
               "Could not open survey data file ", kHeaderFailed});
}

TEST(BrantholmSpecialFiles, CalibrationFiles)
{
    for (const char *extension : {".cal", ".calb"}) {
        const QByteArray message = "Error reading (" + QByteArray(extension) + ") calibration file ";
        const auto at = [extension](const ProgramRoot &root, const QString &) {
            return QStringList{CalibrationFile(root, extension)};
        };
        // Without a calibration in the survey nothing else is left...
        RunReader({extension, CALIBRATION_FILE, false, at, message, kNoCalibration});
        // ...with one the survey is processed on it.
        RunReader({extension, CALIBRATION_FILE, true, at, message, 0});
    }
}

TEST(BrantholmSpecialFiles, ProcessingParameterTemplate)
{
    // The template a user keeps in the common folder is taken before the one
    // the program brings; which one depends on the decimal separator.
    const auto at = [](const ProgramRoot &root, const QString &) {
        const QString folder = root.CalibrationFolder() + QStringLiteral("CommonCopy/");
        return QStringList{folder + QStringLiteral("ProcessMiningDecim_R7.ini"),
                           folder + QStringLiteral("ProcessMiningComma_R7.ini")};
    };
    RunReader({"processing parameter file", PROCESSING_PARAMETER_FILE, false, at, "", kNoCalibration});
}

} // namespace
