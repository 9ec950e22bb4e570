/*
 * Starts the processing program as a child process against a private root folder, and compares two
 * result texts. ProgramRoot makes its survey and calibration folders on construction; Generate and
 * GenerateDesign write a survey through the simulator helpers, then copy the survey folder's
 * calibration files to where the program reads them. StartBrantholm prepares the environment and
 * child limits, FinishBrantholm waits, kills and collects standard error, and RunBrantholm joins
 * the two. StartBatchCopies starts every copy before any is waited on, so the runs overlap.
 * RootedAt swaps VORTREL_ROOT in the test's own environment and puts the earlier value back when
 * it is destroyed.
 */
#include "CliHarness.h"

#include "support/GeneratedSurvey.h"

#include <QDir>
#include <cmath>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <csignal>
#include <sys/prctl.h>

namespace cli {

ProgramRoot::ProgramRoot(const QString &path) : root_(QDir(path).absolutePath())
{
    // Made up front so the generators and the program find both folders already present.
    QDir().mkpath(Surveys());
    QDir().mkpath(CalibrationFolder());
}

QString ProgramRoot::GenerateDesign(const QByteArray &design) const
{
    return InstallCalibration(testing_support::GenerateDesign(design, Surveys()));
}

QString ProgramRoot::Generate(const QString &preset, bool installCalibration) const
{
    const QString depthFile = testing_support::GenerateSurvey(preset, Surveys());
    return installCalibration ? InstallCalibration(depthFile) : depthFile;
}

QString ProgramRoot::InstallCalibration(const QString &depthFile) const
{
    // An empty path means generation failed, and then nothing is copied; QFile::copy leaves an
    // existing file of the same name untouched.
    if (!depthFile.isEmpty())
        for (const QFileInfo &file : QDir(Surveys()).entryInfoList({QStringLiteral("*.cal")}, QDir::Files))
            QFile::copy(file.absoluteFilePath(), CalibrationFolder() + file.fileName());
    return depthFile;
}

std::unique_ptr<QProcess> StartBrantholm(const ProgramRoot &root, const QStringList &arguments, bool keepStandardError,
                                         std::optional<rlim_t> fileSizeLimit)
{
    auto program = std::make_unique<QProcess>();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORTREL_ROOT"), root.Root());
    // No display at all: batch mode chooses its window-less platform itself.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    program->setProcessEnvironment(environment);
    // A test killed by its time-out takes the program with it.
    program->setChildProcessModifier([fileSizeLimit] {
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        struct rlimit limit {};
        // The current limits are read first so only the soft limit changes and the hard one is
        // kept; if reading fails, no limit is set at all.
        if (fileSizeLimit && ::getrlimit(RLIMIT_FSIZE, &limit) == 0) {
            limit.rlim_cur = *fileSizeLimit;
            ::setrlimit(RLIMIT_FSIZE, &limit);
            ::signal(SIGXFSZ, SIG_DFL);
        }
    });
    // With kept standard error the test reads it and standard output is discarded; otherwise
    // standard error goes straight to the test's own.
    program->setProcessChannelMode(keepStandardError ? QProcess::SeparateChannels : QProcess::ForwardedErrorChannel);
    if (keepStandardError)
        program->setStandardOutputFile(QProcess::nullDevice());
    program->start(QStringLiteral(BRANTHOLM_PATH), arguments);
    return program;
}

std::vector<BatchCopy> StartBatchCopies(const ProgramRoot &source, const QString &depthFile,
                                        const QList<QByteArray> &surveyData)
{
    const QString name = QFileInfo(depthFile).completeBaseName();
    const QByteArray depth = testing_support::ReadAll(depthFile);
    std::vector<BatchCopy> copies;
    for (const QByteArray &data : surveyData) {
        BatchCopy copy;
        copy.dir = std::make_unique<testing_support::TempDir>();
        copy.root = std::make_unique<ProgramRoot>(copy.dir->path());
        copy.depthFile = copy.root->Surveys() + name + QStringLiteral(".dth");
        copy.surveyDataFile = copy.root->Surveys() + name + QStringLiteral(".sry");
        for (const auto &[path, bytes] : {std::pair{copy.depthFile, depth}, std::pair{copy.surveyDataFile, data}}) {
            QFile file(path);
            // Any failed or short write returns an empty vector, destroying the copies already
            // built, along with their folders and processes.
            if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
                return {};
        }
        // The pattern also takes names that go on after ".cal", unlike the one used when
        // installing.
        for (const QFileInfo &file : QDir(source.CalibrationFolder()).entryInfoList({QStringLiteral("*.cal*")}))
            QFile::copy(file.absoluteFilePath(), copy.root->CalibrationFolder() + file.fileName());
        copy.run = StartBrantholm(*copy.root, {QStringLiteral("/QP"), copy.depthFile}, true);
        copies.push_back(std::move(copy));
    }
    return copies;
}

int FinishBrantholm(QProcess &program, QByteArray *standardError, int killAfterMs)
{
    // A time-out or a signal both end in a kill, then a wait so no process is left behind;
    // standard error is not read then.
    if (!program.waitForFinished(killAfterMs) || program.exitStatus() != QProcess::NormalExit) {
        program.kill();
        program.waitForFinished();
        return -1000;
    }
    if (standardError)
        *standardError = program.readAllStandardError();
    return program.exitCode();
}

int RunBrantholm(const ProgramRoot &root, const QStringList &arguments, QByteArray *standardError)
{
    const std::unique_ptr<QProcess> program = StartBrantholm(root, arguments, standardError != nullptr);
    return FinishBrantholm(*program, standardError);
}

QString ResultsDiffer(const QByteArray &a, const QByteArray &b, double tolerance)
{
    // A trailing newline gives an empty last element on both sides, so it only counts when one
    // text lacks it.
    const QList<QByteArray> linesA = a.split('\n'), linesB = b.split('\n');
    if (linesA.size() != linesB.size())
        return QStringLiteral("%1 lines against %2").arg(linesA.size()).arg(linesB.size());
    for (qsizetype line = 0; line < linesA.size(); ++line) {
        const QList<QByteArray> wordsA = linesA[line].simplified().split(' ');
        const QList<QByteArray> wordsB = linesB[line].simplified().split(' ');
        if (wordsA.size() != wordsB.size())
            return QStringLiteral("line %1: %2 words against %3").arg(line + 1).arg(wordsA.size()).arg(wordsB.size());
        // A dip of 89.995 or beyond either way counts as vertical (90.000 does, 89.990 does not),
        // and then the sixth word is skipped.
        const bool vertical = wordsA.size() > 5 && std::fabs(wordsA[4].toDouble()) >= 89.995;
        for (qsizetype i = 0; i < wordsA.size(); ++i) {
            if (wordsA[i] == wordsB[i] || (vertical && i == 5))
                continue;
            bool numberA = false, numberB = false;
            const double x = wordsA[i].toDouble(&numberA), y = wordsB[i].toDouble(&numberB);
            // Whole turns are forgiven: 359.99 against 0.01 differs by 359.98, whose remainder by
            // 360 is -0.02, within a tolerance of 0.05.
            if (!numberA || !numberB
                || !(std::fabs(x - y) <= tolerance || std::fabs(std::remainder(x - y, 360.0)) <= tolerance))
                return QStringLiteral("line %1, word %2: %3 against %4")
                    .arg(line + 1)
                    .arg(i + 1)
                    .arg(QString::fromLatin1(wordsA[i]), QString::fromLatin1(wordsB[i]));
        }
    }
    return {};
}

RootedAt::RootedAt(const QString &root) : saved_(qgetenv("VORTREL_ROOT")) { qputenv("VORTREL_ROOT", root.toUtf8()); }

RootedAt::~RootedAt() { qputenv("VORTREL_ROOT", saved_); }

} // namespace cli
