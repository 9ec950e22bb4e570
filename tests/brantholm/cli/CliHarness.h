#pragma once
// Runs the processing program as a process in a private root folder, and
// generates surveys with the tool simulator.
#include "tests/support/TempDir.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <sys/resource.h>
#include <vector>

class QProcess;

namespace cli {

// A private VORTREL_ROOT for one program run, with its survey folder.
class ProgramRoot {
public:
    explicit ProgramRoot(const QString &path);
    QString Root() const { return root_; }
    QString Surveys() const { return root_ + QStringLiteral("/surveys/"); }
    QString CalibrationFolder() const { return root_ + QStringLiteral("/appdata/Tarnwick/Vortrel/"); }
    QString SettingsFile() const { return root_ + QStringLiteral("/config/Tarnwick/Vortrel/CommonGyroProgram.ini"); }
    QString LogFile() const { return CalibrationFolder() + QStringLiteral("BrantholmLog.txt"); }
    QString SocketFile() const { return root_ + QStringLiteral("/run/TBrantholm.socket"); }

    // Writes the preset's survey into Surveys(); with `installCalibration`
    // its calibration file goes where the program looks for it. Returns the
    // depth/time file's path ("" on failure).
    QString Generate(const QString &preset, bool installCalibration = true) const;
    // The same for a survey of the design text `design`.
    QString GenerateDesign(const QByteArray &design) const;

private:
    // Copies the survey's calibration file where the program looks for it.
    QString InstallCalibration(const QString &depthFile) const;

    QString root_;
};

// Runs the program with `arguments` in `root`, without any display, and
// returns its exit code; -1000 when it did not end normally in time. With
// `standardError` the program's standard error is kept there.
int RunBrantholm(const ProgramRoot &root, const QStringList &arguments, QByteArray *standardError = nullptr);
// The same in two steps, so that several runs can go at once. A run that
// has not ended after `killAfterMs` is killed (-1000), and so is one that
// does not end normally (a signal); the program also dies with the test.
// With `fileSizeLimit` the program starts with that file size limit (ulimit
// -f) and the system's default action for a write beyond it.
std::unique_ptr<QProcess> StartBrantholm(const ProgramRoot &root, const QStringList &arguments,
                                         bool keepStandardError, std::optional<rlim_t> fileSizeLimit = {});
int FinishBrantholm(QProcess &program, QByteArray *standardError, int killAfterMs = 180000);

// One copy of a survey in a root of its own, run in batch mode.
struct BatchCopy {
    std::unique_ptr<testing_support::TempDir> dir;
    std::unique_ptr<ProgramRoot> root;
    QString depthFile;
    QString surveyDataFile;
    std::unique_ptr<QProcess> run; // keeps its standard error
};
// Starts the program in batch mode ("/QP") at once on copies of the survey
// whose depth/time file is `depthFile` in `source`: copy k holds the survey
// data bytes `surveyData[k]`, the depth/time file and the calibration files.
std::vector<BatchCopy> StartBatchCopies(const ProgramRoot &source, const QString &depthFile,
                                        const QList<QByteArray> &surveyData);

// "" when two result texts (".txt") give the same results: line by line the
// same words and numbers, numbers differing by at most `tolerance` or by
// whole turns (360 for 0: the same direction), and a vertical station's gyro
// azimuth (a row's sixth word where its dip, the fifth, is -90 or 90), which
// no direction defines, left out; else the first difference.
QString ResultsDiffer(const QByteArray &a, const QByteArray &b, double tolerance);

// Sets VORTREL_ROOT for the lifetime of the object.
class RootedAt {
public:
    explicit RootedAt(const QString &root);
    ~RootedAt();

private:
    QByteArray saved_;
};

} // namespace cli
