// The Setup form: OK and Cancel, units and conventions, the hidden expert
// mode, the output boxes that pull each other, and the settings erasures.
#include "WindowFixture.h"
#include "brantholm/ui/fDebug.h"
#include "brantholm/ui/fSetup.h"
#include "platform/Settings.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

using namespace ui_test;

namespace {

// Each test gets a fresh main window and a message recorder. `setup` is bound to the window's own
// Setup form, so it must stay declared after `window`, whose object it dereferences.
struct SetupFixture : ::testing::Test {
    platform::ScriptedMessageService boxes;
    std::unique_ptr<TBrantholm> window = CreateWindow({});
    TSetupForm &setup = *window->SetupForm;

    void SetUp() override
    {
        // Clearing before the form opens makes each test's box counts start from zero; the form is
        // opened through the action, as the menu does, and must be visible or the test stops.
        boxes.Clear();
        window->ActionSetupExecute();
        ASSERT_TRUE(setup.isVisible());
    }
};

} // namespace

// Each bad value (not a number, zero, negative) must give exactly one box, put the edit back to
// 0.26, keep the form open and leave AngleFactor at 180/π, so none of the changed unit is applied.
TEST_F(SetupFixture, InvalidDoglegLimitKeepsTheFormOpenAndAppliesNothing)
{
    for (const char *bad : {"abc", "0", "-1"}) {
        // The unit is chosen again each round so every rejected OK has a pending unit change it
        // must not apply.
        setup.ComboAngleUnit->setCurrentIndex(1);
        setup.EditDoglegLimit->setText(bad);
        // Cleared per round so the count covers only this OK.
        boxes.Clear();
        setup.ButtonOKClick();
        ASSERT_EQ(boxes.Count(), 1u) << bad;
        EXPECT_EQ(setup.EditDoglegLimit->text(), "0.26");
        EXPECT_TRUE(setup.isVisible());
        EXPECT_DOUBLE_EQ(window->AngleFactor, 57.29577951308232) << bad;
    }
    // OK again applies everything.
    setup.ButtonOKClick();
    // The edit holds 0.26 again, so this OK passes; unit index 1 gives 200/π with a 400-unit full
    // circle, in both the window and its Switches copy.
    EXPECT_FALSE(setup.isVisible());
    EXPECT_DOUBLE_EQ(window->AngleFactor, 63.66197723675813);
    EXPECT_EQ(window->FullCircle, 400);
    EXPECT_DOUBLE_EQ(window->Switches.AngleFactor, 63.66197723675813);
}

// Cancel brings back what the form held when it opened: the depth unit (combo, window text, dogleg
// label, factor 1.0) and the zero-depth box, which was ticked then.
TEST_F(SetupFixture, CancelPutsBackWhatTheFormShowedAtOpening)
{
    setup.ComboDepthUnit->setCurrentIndex(1);
    // UnitComboChange is called by hand after the index change; the window's unit text follows at
    // once, before any OK.
    setup.UnitComboChange();
    EXPECT_EQ(window->DepthUnitText, "ft");
    setup.CheckInsertZeroDepthShot->setChecked(true);
    // The oilfield preset renames column 3 to "Incl" and clears the zero-depth switch at once,
    // which Cancel must undo.
    setup.ButtonOilfieldClick();
    EXPECT_EQ(window->Columns.ColumnTitles[3], "Incl");
    EXPECT_FALSE(window->Switches.CheckInsertZeroDepthShot); // live at once
    setup.ButtonCancelClick();
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(setup.ComboDepthUnit->currentText(), "m");
    EXPECT_EQ(window->DepthUnitText, "m");
    EXPECT_EQ(setup.LabelDogleg->text(), "deg/m");
    EXPECT_DOUBLE_EQ(window->DepthFactor, 1.0);
    EXPECT_TRUE(setup.CheckInsertZeroDepthShot->isChecked());
    EXPECT_TRUE(window->Switches.CheckInsertZeroDepthShot);
    // The convention boxes are outside the snapshot: they keep the oilfield
    // values, while the flag itself waits for OK.
    EXPECT_FALSE(setup.CheckZeroAngleHorizontal->isChecked());
    EXPECT_TRUE(setup.CheckZeroAngleVertical->isEnabled());
    // The window's own convention flag keeps its old value until OK; reopening and pressing OK
    // with the boxes as the preset left them moves it to the window and into ProcessShot's
    // conventions.
    EXPECT_TRUE(window->ZeroAngleHorizontal);
    window->ActionSetupExecute();
    setup.ButtonOKClick();
    EXPECT_FALSE(window->ZeroAngleHorizontal);
    EXPECT_TRUE(window->ZeroAngleStraightDown);
    EXPECT_TRUE(window->ProcessShot->Conventions.ZeroAngleStraightDown);
}

// A left click on Label3 closes the form as Cancel does, so the temperature unit returns to index
// 0.
TEST_F(SetupFixture, ClickOnSuggestedValueActsAsCancel)
{
    setup.ComboTempUnit->setCurrentIndex(1);
    QTest::mouseClick(setup.Label3, Qt::LeftButton);
    EXPECT_FALSE(setup.isVisible());
    EXPECT_EQ(setup.ComboTempUnit->currentIndex(), 0);
}

TEST_F(SetupFixture, ControlShiftIShowsOnlyTheExpertBox)
{
    EXPECT_FALSE(!setup.CheckBoxExpert->isHidden());
    setup.activateWindow();
    QApplication::setActiveWindow(&setup);
    QTest::keyClick(setup.EditDoglegLimit, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(!setup.CheckBoxExpert->isHidden());
    EXPECT_FALSE(!setup.GroupBoxExpertMisc->isHidden());

    setup.CheckBoxExpert->setChecked(true);
    EXPECT_TRUE(!setup.GroupBoxExpertMisc->isHidden());
    EXPECT_TRUE(!setup.GroupBoxExpertProcessingOptions->isHidden());
    EXPECT_TRUE(!setup.RadioGroupExpertProcessingMethod->isHidden());

    // Simplified output pulls semi-processed and debugging output on; unticking
    // it again leaves them on.
    setup.CheckOutputSimpleSemi->setChecked(true);
    // Only the pull-on direction exists: unticking simplified output leaves both boxes on, and the
    // debug flag has already reached Switches.
    setup.CheckOutputSimpleSemi->setChecked(false);
    EXPECT_TRUE(setup.CheckOutputSemiProcessedData->isChecked());
    EXPECT_TRUE(setup.CheckEnableDebugOutput->isChecked());
    EXPECT_TRUE(window->Switches.CheckEnableDebugOutput);

    // Leaving expert mode hides everything, the box too, and ends debugging output.
    setup.CheckBoxExpert->setChecked(false);
    // Unticking expert mode hides the expert box itself again, so the key press is needed once
    // more, and clears the debug and semi-processed boxes and the debug switch.
    EXPECT_FALSE(!setup.CheckBoxExpert->isHidden());
    EXPECT_FALSE(!setup.GroupBoxExpertMisc->isHidden());
    EXPECT_FALSE(setup.CheckEnableDebugOutput->isChecked());
    EXPECT_FALSE(setup.CheckOutputSemiProcessedData->isChecked());
    EXPECT_FALSE(window->Switches.CheckEnableDebugOutput);
}

// Each control writes its Switches field when it changes, with no OK; the dogleg text "1.5" is
// parsed at once.
TEST_F(SetupFixture, ProcessingSwitchesFollowTheControlsAtOnce)
{
    setup.CheckNonLinearR4->setChecked(false);
    setup.CheckStepwiseWeighting->setChecked(false);
    setup.CheckBoxIgnoreZ->setChecked(true);
    setup.SetProcessingMethod(2);
    setup.EditDoglegLimit->setText("1.5");
    EXPECT_FALSE(window->Switches.CheckNonLinearR4);
    EXPECT_FALSE(window->Switches.CheckStepwiseWeighting);
    EXPECT_TRUE(window->Switches.CheckBoxIgnoreZ);
    EXPECT_EQ(window->Switches.ExpertProcessingMethod, 2);
    EXPECT_DOUBLE_EQ(window->Switches.EditDoglegLimit, 1.5);
    EXPECT_TRUE(setup.isVisible()); // without OK
    // High resolution changes the column formats at once.
    setup.CheckBoxHighRes->setChecked(false);
    // Column 13's format loses one decimal without high resolution and gets it back when the box
    // is ticked.
    EXPECT_EQ(window->Columns.ColumnDisplayFormats[13], "#0.0");
    setup.CheckBoxHighRes->setChecked(true);
    EXPECT_EQ(window->Columns.ColumnDisplayFormats[13], "#0.00");
}

// Two rounds show the erasure happens at every OK, not only the first: each round writes a flag
// into DialogDisplay anew, and OK removes the whole section and shows exactly one box.
TEST_F(SetupFixture, ReminderResetErasesTheDoNotShowAgainFlagsAtEveryOk)
{
    platform::Settings *key = window->SettingsKey();
    for (int round = 0; round < 2; ++round) {
        key->WriteBool("DialogDisplay", "SomeQuestion", false);
        window->ActionSetupExecute();
        setup.CheckResetReminders->setChecked(true);
        boxes.Clear();
        setup.ButtonOKClick();
        EXPECT_FALSE(key->SectionExists("DialogDisplay"));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().text, "All questions, confirmations, and information dialogs will now be displayed.");
    }
}

// Answering No keeps every section and asks no restart; Yes erases both the Units and DXF sections
// and requests the restart.
TEST_F(SetupFixture, ResetDefaultsErasesTheSectionsOnlyOnYes)
{
    platform::Settings *key = window->SettingsKey();
    key->WriteString("Units", "Depth", "ft");
    key->WriteString("DXF", "DefaultLayer", "L1");
    boxes.Answer(platform::MessageButton::No);
    setup.ButtonResetDefaultsClick();
    EXPECT_TRUE(key->SectionExists("Units"));
    EXPECT_FALSE(window->RestartRequested);

    boxes.Answer(platform::MessageButton::Yes);
    setup.ButtonResetDefaultsClick();
    EXPECT_FALSE(key->SectionExists("Units"));
    EXPECT_FALSE(key->SectionExists("DXF"));
    // The program closes for its restart without writing the erased values back.
    EXPECT_TRUE(window->RestartRequested);
    // StoredValue opens the file on its own and gives "" when a value is missing, so this shows
    // the erased value was not written back.
    EXPECT_EQ(StoredValue("Units", "Depth"), "");
}
