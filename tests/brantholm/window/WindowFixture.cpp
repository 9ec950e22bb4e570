#include "WindowFixture.h"

#include "brantholm/core/ProcessHooks.h"
#include "brantholm/ui/SurveyOpenLink.h"
#include "lib/common/Dialogs.h"
#include "lib/common/Utils.h"
#include "support/ParameterTemplates.h"


namespace window_test {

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
    testing_support::CopyParameterTemplates(TempFilesPath + QStringLiteral("CommonCopy"));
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
