#include "WindowFixture.h"

#include "brantholm/core/ProcessHooks.h"
#include "brantholm/ui/SurveyOpenLink.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <cmath>

namespace window_test {

QString Generate(const QString &preset, const QString &folder)
{
    QProcess tool;
    tool.start(QStringLiteral(TOOLSIM_PATH),
               {QStringLiteral("gen"), QStringLiteral("--preset"), preset, QStringLiteral("--out"), folder});
    if (!tool.waitForFinished(120000) || tool.exitCode() != 0)
        return QString();
    const QStringList depthFiles = QDir(folder).entryList({QStringLiteral("*.dth")});
    return depthFiles.size() == 1 ? folder + QLatin1Char('/') + depthFiles[0] : QString();
}

std::map<uint32_t, TruthStation> ReadTruth(const QString &depthFile)
{
    QString path = depthFile;
    path.replace(QStringLiteral(".dth"), QStringLiteral(".truth"));
    QFile file(path);
    std::map<uint32_t, TruthStation> out;
    if (!file.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const QList<QByteArray> f = line.trimmed().split('\t');
        if (f.size() < 8 || f[0] != "station")
            continue;
        out[f[3].toUInt()] = {f[4].toDouble(), f[5].toDouble() * kDeg, f[6].toDouble() * kDeg};
    }
    return out;
}

double AngleDifference(double a, double b) { return std::fabs(std::remainder(a - b, 2 * M_PI)); }

void WindowFixture::SetUp()
{
    SetDialogsBuild(DialogsBuild::Brantholm);
    SetExitHook([this](int code) { Exits.push_back(code); });
    SetSleepFunction([](int) {});
    Main = std::make_unique<TBrantholm>();
    InstallSurveyOpen(*Main);
    Main->CreateResultWindowHook = CreateGridForm;
    ASSERT_FALSE(Main->FormCreate({}, QStringLiteral("/opt/vortrel/brantholm")).has_value());
    // The processing parameter templates where the program keeps them.
    QDir().mkpath(TempFilesPath + QStringLiteral("CommonCopy"));
    for (const QString &name : QDir(QStringLiteral(TEMPLATES_DIR)).entryList({QStringLiteral("*.ini")}))
        QFile::copy(QStringLiteral(TEMPLATES_DIR "/") + name, TempFilesPath + QStringLiteral("CommonCopy/") + name);
    Driver.setInterval(5);
    QObject::connect(&Driver, &QTimer::timeout, [this] {
        if (Step)
            Step();
    });
}

void WindowFixture::TearDown()
{
    Driver.stop();
    Step = nullptr;
    // Results are not to be asked about when the main window goes.
    for (TGridForm *form : GridForms())
        form->CloseWithoutAsking = true;
    Main.reset();
    SetExitHook({});
    SetSleepFunction({});
}

int WindowFixture::Open(const QString &depthFile)
{
    Driver.start();
    const int result = Main->iOpenSurvey(depthFile);
    Driver.stop();
    return result;
}

std::vector<TGridForm *> WindowFixture::GridForms() const
{
    std::vector<TGridForm *> forms;
    for (QWidget *widget : Main->ResultWindows())
        if (auto *form = qobject_cast<TGridForm *>(widget))
            forms.push_back(form);
    return forms;
}

} // namespace window_test
