/*
 * Builds the program's main window and drives it for window tests. SetUp records exit codes
 * instead of exiting, makes sleeps return at once, creates the window and connects the Driver
 * timer to Step. Open, OpenWithPreselections and ShowMain run the timer only around a call that
 * blocks, so Step can answer the modal windows opened meanwhile. TearDown stops the timer and
 * clears Step before the window is destroyed. RunTool and PdfText return an external program's
 * standard output.
 */
#include "WindowFixture.h"

#include "brantholm/core/data/ProcessHooks.h"
#include "brantholm/ui/SurveyOpenLink.h"
#include "brantholm/ui/fAbout.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fSelectHole.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "support/ParameterTemplates.h"

#include <QApplication>
#include <QLabel>
#include <QProcess>


namespace window_test {

QString RunTool(const QString &program, const QStringList &arguments)
{
    QProcess process;
    process.start(program, arguments);
    // A program that does not finish within a minute yields an empty string.
    if (!process.waitForFinished(60000))
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

QString PdfText(const QString &file, int page)
{
    QStringList arguments = {QStringLiteral("-layout")};
    // With page 0, the default, -f and -l are left out, so every page is read; page 3 gives "-f 3
    // -l 3".
    if (page > 0)
        arguments << QStringLiteral("-f") << QString::number(page) << QStringLiteral("-l") << QString::number(page);
    // The output name "-" makes pdftotext write to standard output, which RunTool returns.
    return RunTool(QStringLiteral("pdftotext"), arguments << file << QStringLiteral("-"));
}

void WindowFixture::SetUp()
{
    SetDialogsBuild(DialogsBuild::Brantholm);
    SetExitHook([this](int code) { Exits.push_back(code); });
    SetSleepFunction([](int) {});
    CreateMain();
    // The processing parameter templates where the program keeps them.
    testing_support::CopyParameterTemplates(TempFilesPath + QStringLiteral("CommonCopy"));
    Driver.setInterval(5);
    QObject::connect(&Driver, &QTimer::timeout, [this] {
        // Step may be empty between scripted phases, so each tick checks it first.
        if (Step)
            Step();
    });
}

void WindowFixture::CreateMain()
{
    Main = std::make_unique<TBrantholm>();
    InstallSurveyOpen(*Main);
    Main->CreateResultWindowHook = CreateGridForm;
    // Setup fails here if FormCreate returns a value.
    ASSERT_FALSE(Main->FormCreate({}, QStringLiteral("/opt/vortrel/brantholm")).has_value());
}

void WindowFixture::RestartMain()
{
    for (TGridForm *form : GridForms())
        form->CloseWithoutAsking = true;
    Main->close();
    Main.reset();
    CreateMain();
}

void WindowFixture::TearDown()
{
    // Stopping the timer first means no tick runs Step while the window is destroyed.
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
    // Modal windows run their own event loops inside iOpenSurvey, so the timer still fires and
    // Step can answer them.
    Driver.start();
    const int result = Main->iOpenSurvey(depthFile);
    Driver.stop();
    return result;
}

int WindowFixture::OpenWithPreselections(const QString &depthFile)
{
    Step = [] {
        if (auto *select = qobject_cast<TSelectHoleForm *>(QApplication::activeModalWidget()))
            select->accept();
        else if (auto *azimuth = qobject_cast<TAzimuthForm *>(QApplication::activeModalWidget()))
            azimuth->ButtonOKClick();
    };
    const int result = Open(depthFile);
    Step = nullptr;
    return result;
}

void WindowFixture::ShowMain()
{
    bool splash = false;
    Step = [&splash] {
        if (auto *about = qobject_cast<TAboutForm *>(QApplication::activeModalWidget())) {
            splash = true;
            about->close();
        }
    };
    Driver.start();
    Main->show();
    // Both conditions are needed: the splash seen and closed, and the main window's reference to
    // it cleared.
    ASSERT_TRUE(testing_support::WaitUntil([&] { return splash && Main->AboutForm == nullptr; }));
    Driver.stop();
    Step = nullptr;
    ActivateMain();
}

void WindowFixture::ActivateMain()
{
    Main->activateWindow();
    // Activation is asynchronous, so the test waits until it takes effect.
    ASSERT_TRUE(testing_support::WaitUntil([this] { return QApplication::activeWindow() == Main.get(); }));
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
