// The diagnostic switches of the Setup form acting on a survey opened from
// the main window: the debug window's panes and the files beside the survey
// named with the command line's file-output number.
#include "WindowFixture.h"
#include "brantholm/ui/SurveyOpenLink.h"
#include "brantholm/ui/fDebug.h"
#include "brantholm/ui/fSetup.h"
#include "support/GeneratedSurvey.h"
#include "tests/support/TempDir.h"

#include <QCheckBox>
#include <QDir>
#include <QPlainTextEdit>

using namespace ui_test;

#ifdef TOOLSIM_PATH
TEST(DebugOutput, SetupBoxesFillTheDebugWindowAndWriteTheNumberedFiles)
{
    testing_support::TempDir dir;
    const QString survey = testing_support::GenerateSurvey(QStringLiteral("r8"), dir.path());
    ASSERT_FALSE(survey.isEmpty());
    platform::ScriptedMessageService boxes;
    auto window = CreateWindow({QStringLiteral("/FS3")});
    window->CreateResultWindowHook = [](TBrantholm &, int) -> QWidget * { return nullptr; };
    InstallSurveyOpen(*window);
    TSetupForm &setup = *window->SetupForm;
    setup.CheckOutputSemiProcessedData->setChecked(true); // also ticks "Enable debugging output"
    setup.CheckDisplayDebugWindow->setChecked(true);
    ASSERT_TRUE(setup.CheckEnableDebugOutput->isChecked());

    EXPECT_EQ(window->iOpenSurvey(survey), 0);
    const QString matched = window->DebugForm->MemoDebug->toPlainText();
    const QString fitted = window->DebugForm->MemoResult->toPlainText();
    EXPECT_TRUE(matched.contains(QStringLiteral("Match at pseudo time ")));
    EXPECT_FALSE(matched.contains(QStringLiteral("Shot interval: ")));
    EXPECT_TRUE(fitted.contains(QStringLiteral("Shot interval: ")));
    EXPECT_TRUE(fitted.contains(QStringLiteral("R7/R8 Offsets and slopes:")));
    EXPECT_EQ(QDir(dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files, QDir::Name),
              (QStringList{"A1_ACCEL_GYRO_3.txt", "A1_BREAKOUT_3.txt", "A1_DEBUG3.txt", "A1_SEMI_3.txt",
                           "A1_Z_GYRO_3.txt"}));

    // Switched off again: the next open writes nothing new.
    setup.CheckEnableDebugOutput->setChecked(false);
    EXPECT_FALSE(setup.CheckOutputSemiProcessedData->isChecked());
    for (const QString &name : QDir(dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files))
        QFile::remove(dir.file(name));
    EXPECT_EQ(window->iOpenSurvey(survey), 0);
    EXPECT_TRUE(QDir(dir.path()).entryList({QStringLiteral("*.txt")}, QDir::Files).isEmpty());
}
#endif
