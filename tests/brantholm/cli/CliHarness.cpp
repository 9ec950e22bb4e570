#include "CliHarness.h"

#include "support/GeneratedSurvey.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

namespace cli {

ProgramRoot::ProgramRoot(const QString &path) : root_(QDir(path).absolutePath())
{
    QDir().mkpath(Surveys());
    QDir().mkpath(CalibrationFolder());
}

QString ProgramRoot::Generate(const QString &preset, bool installCalibration) const
{
    const QString depthFile = testing_support::GenerateSurvey(preset, Surveys());
    if (!depthFile.isEmpty() && installCalibration)
        for (const QFileInfo &file : QDir(Surveys()).entryInfoList({QStringLiteral("*.cal")}, QDir::Files))
            QFile::copy(file.absoluteFilePath(), CalibrationFolder() + file.fileName());
    return depthFile;
}

int RunBrantholm(const ProgramRoot &root, const QStringList &arguments)
{
    QProcess program;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("VORTREL_ROOT"), root.Root());
    // No display at all: batch mode chooses its window-less platform itself.
    for (const char *name : {"QT_QPA_PLATFORM", "DISPLAY", "WAYLAND_DISPLAY"})
        environment.remove(QString::fromLatin1(name));
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(BRANTHOLM_PATH), arguments);
    if (!program.waitForFinished(180000) || program.exitStatus() != QProcess::NormalExit) {
        program.kill();
        program.waitForFinished();
        return -1000;
    }
    return program.exitCode();
}

RootedAt::RootedAt(const QString &root) : saved_(qgetenv("VORTREL_ROOT")) { qputenv("VORTREL_ROOT", root.toUtf8()); }

RootedAt::~RootedAt() { qputenv("VORTREL_ROOT", saved_); }

} // namespace cli
