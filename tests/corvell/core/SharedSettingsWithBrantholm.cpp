// The key the control and processing programs share: units, data folder and
// the "do not show again" flags that one program writes are the ones the other
// reads, with the processing program's real main window on the other side.
#include "brantholm/ui/fMain.h"
#include "brantholm/ui/fSetup.h"
#include "corvell/core/CorvellSettings.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"

#include <QComboBox>
#include <QFile>
#include <gtest/gtest.h>

using platform::Settings;

namespace {

constexpr uint32_t kNow = 1700000000;

// Starts the processing program's main window under its own dialog build; each test expects
// FormCreate to return an empty optional, and the caller owns the window.
std::unique_ptr<TBrantholm> StartBrantholm()
{
    SetDialogsBuild(DialogsBuild::Brantholm);
    auto window = std::make_unique<TBrantholm>();
    EXPECT_FALSE(window->FormCreate({}, QStringLiteral("/opt/vortrel/brantholm")).has_value());
    return window;
}

struct Corvell {
    // Switches the dialog build back to Corvell before opening both of its settings keys, so a
    // test may hold both programs at once.
    Corvell()
    {
        SetDialogsBuild(DialogsBuild::Corvell);
        EXPECT_TRUE(OpenCorvellSettingsKeys(common, survey));
    }
    // The read is handed its defaults; kNow is fixed so the result does not depend on the real
    // clock.
    TCorvellSettings Read() { return ReadCorvellSettings(*common, *survey, {1, QStringLiteral("/default/"), kNow}); }
    std::unique_ptr<Settings> common, survey;
};

class SharedSettings : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Removing both key files gives each test a start with neither program's saved values;
        // without it one test's writes would reach the next.
        QFile::remove(Settings::RegistryKeyFile(CommonGyroProgramKey()));
        QFile::remove(Settings::RegistryKeyFile(SurveyGyroProgramKey()));
    }
    platform::ScriptedMessageService boxes;
};

TEST_F(SharedSettings, UnitsAndDataFolderSavedByBrantholmAreCorvellsAtItsNextStart)
{
    {
        // The inner block ends Brantholm's window before Corvell starts, as the program ending
        // would.
        auto brantholm = StartBrantholm();
        // Index 1 of each box is the non-metric choice the expectations below read back: ft, gons
        // and °F.
        brantholm->SetupForm->ComboDepthUnit->setCurrentIndex(1);
        brantholm->SetupForm->ComboAngleUnit->setCurrentIndex(1);
        brantholm->SetupForm->ComboTempUnit->setCurrentIndex(1);
        brantholm->DataDirectory = QStringLiteral("/srv/surveys/");
        brantholm->close();
    }
    Corvell corvell;
    const TCorvellSettings s = corvell.Read();
    EXPECT_EQ(s.DepthUnitText(), "ft");
    EXPECT_EQ(s.AngleUnitText(), "gons");
    EXPECT_EQ(s.TempUnitText(), "°F");
    EXPECT_EQ(s.DataDirectory, "/srv/surveys/");
    // Each program keeps its own version values in the shared key.
    EXPECT_TRUE(corvell.common->ValueExists("Version", "ProcessGeneralVersion"));
    EXPECT_TRUE(corvell.common->ValueExists("Version", "SurveyGeneralVersion"));
}

TEST_F(SharedSettings, UnitsAndDataFolderSavedByCorvellAreBrantholmsAtItsNextStart)
{
    {
        // Corvell's keys close with this block, before Brantholm starts and reads them.
        Corvell corvell;
        TCorvellSettings s = corvell.Read();
        s.DepthUnitIndex = 1;
        s.TempUnitIndex = 1;
        s.DataDirectory = QStringLiteral("/mnt/field data/");
        ASSERT_TRUE(WriteCorvellSettings(*corvell.common, *corvell.survey, s));
    }
    auto brantholm = StartBrantholm();
    EXPECT_EQ(brantholm->SetupForm->ComboDepthUnit->currentText(), "ft");
    // The angle unit was not changed, so Brantholm shows its first choice.
    EXPECT_EQ(brantholm->SetupForm->ComboAngleUnit->currentText(), "deg");
    EXPECT_EQ(brantholm->SetupForm->ComboTempUnit->currentText(), "°F");
    // 3.2808... is feet per metre, the factor that follows from the depth unit ft.
    EXPECT_DOUBLE_EQ(brantholm->DepthFactor, 3.280839895013123);
    EXPECT_EQ(brantholm->DataDirectory, "/mnt/field data/");
    // Corvell's own values stay out of the shared key.
    EXPECT_FALSE(brantholm->Settings->SectionExists("COMM"));
    EXPECT_FALSE(brantholm->Settings->SectionExists("StickySurvey"));
}

TEST_F(SharedSettings, AMessageSuppressedInOneProgramIsSuppressedInTheOtherUntilShowAllQuestions)
{
    auto brantholm = StartBrantholm();
    Corvell corvell;
    // Yes with the box's second argument set, which the next step shows to be the suppression of
    // that question.
    boxes.Answer(platform::MessageButton::Yes, true);
    ConfirmYesNo("Two shots at the same depth?", corvell.common.get(), "MultipleShotsSameDepth", true, false);
    // Clearing here leaves the count below with Brantholm's boxes only.
    boxes.Clear();
    // Brantholm asks under the same key: not shown, the default answer.
    EXPECT_FALSE(ConfirmYesNo("Same key?", brantholm->Settings.get(), "MultipleShotsSameDepth", false, false));
    EXPECT_EQ(boxes.Count(), 0u);

    ShowAllQuestions(corvell.common.get(), corvell.survey.get());
    boxes.Clear();
    boxes.Answer(platform::MessageButton::Yes);
    // The default is false, so true is only possible if the box was shown again and answered Yes.
    EXPECT_TRUE(ConfirmYesNo("Same key?", brantholm->Settings.get(), "MultipleShotsSameDepth", false, false));
    EXPECT_EQ(boxes.Count(), 1u);
}

} // namespace
