// The azimuth dialog's widgets: list clicks, the override box, invalid
// numbers, Reset, the tie-in page and the close box.
#include "brantholm/ui/fAzimuth.h"
#include "lib/common/Dialogs.h"
#include "platform/ScriptedMessageService.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QTest>
#include <gtest/gtest.h>

namespace {

// Three lines: an unchecked pick line, a greyed magnetic reading and a checked gyro reading;
// SelectedItem 2 names the checked line, with the override off.
TAzimuthChoice ThreeItems()
{
    TAzimuthChoice choice;
    choice.Items = {{QStringLiteral("* Specify azimuth of any subsurface shot"), TCheckState::Unchecked},
                    {QStringLiteral("012.3 (station 3) - Magnetic shot"), TCheckState::Grayed, 2, 0.2153},
                    {QStringLiteral("200.0 (station 5) - Gyro shot"), TCheckState::Checked, 4, 3.4907}};
    choice.SelectedItem = 2;
    choice.CheckOverrideAz = false;
    return choice;
}

// Boxes is declared before Form, so the recorder is built first and destroyed last; the dialogs
// build is set before Load, which passes gons and ft as units.
struct AzimuthFormFixture : ::testing::Test {
    void SetUp() override
    {
        SetDialogsBuild(DialogsBuild::Brantholm);
        Form.Load(ThreeItems(), QStringLiteral("gons"), QStringLiteral("ft"), false, false);
    }
    // Store writes the form's state into a fresh choice, so tests read what the caller would get
    // back.
    TAzimuthChoice Stored() const
    {
        TAzimuthChoice choice;
        Form.Store(choice);
        return choice;
    }
    platform::ScriptedMessageService Boxes;
    TAzimuthForm Form{nullptr};
};

TEST_F(AzimuthFormFixture, ListClicksFollowTheRulesAndResetRestores)
{
    EXPECT_EQ(Form.LableUnit[0]->text(), QStringLiteral("Angles values in gons"));
    EXPECT_EQ(Form.LableUnit[2]->text(), QStringLiteral("ft"));
    EXPECT_EQ(Form.CheckListAzimuth->item(1)->checkState(), Qt::PartiallyChecked);

    // The signal is emitted as a mouse click would send it; the greyed line leaves the checked
    // gyro line as it was.
    emit Form.CheckListAzimuth->itemClicked(Form.CheckListAzimuth->item(1)); // grey: nothing changes
    EXPECT_EQ(Form.CheckListAzimuth->item(2)->checkState(), Qt::Checked);
    emit Form.CheckListAzimuth->itemClicked(Form.CheckListAzimuth->item(0));
    EXPECT_EQ(Form.CheckListAzimuth->item(0)->checkState(), Qt::Checked);
    EXPECT_EQ(Form.CheckListAzimuth->item(2)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(Form.CheckOverrideAz->isChecked());
    EXPECT_EQ(Stored().SelectedItem, 0);

    Form.EditOverrideAz->setText(QStringLiteral("123.5"));
    // Reset restores the loaded states, clears the override box and sets its edit to "0".
    Form.ButtonResetClick();
    const TAzimuthChoice reset = Stored();
    EXPECT_EQ(reset.Items[0].State, TCheckState::Unchecked);
    EXPECT_EQ(reset.Items[1].State, TCheckState::Grayed);
    EXPECT_EQ(reset.Items[2].State, TCheckState::Checked);
    EXPECT_FALSE(Form.CheckOverrideAz->isChecked());
    EXPECT_EQ(Form.EditOverrideAz->text(), QStringLiteral("0"));

    // Typing an angle ticks the override box; it is stored in the C locale.
    Form.EditOverrideAz->setText(QStringLiteral(" 45.25 "));
    // Setting the text alone ticks the override box; the stored value is trimmed to "45.25".
    EXPECT_TRUE(Form.CheckOverrideAz->isChecked());
    Form.ButtonOKClick();
    EXPECT_EQ(Form.result(), AZIMUTH_RESULT_LIST);
    EXPECT_EQ(Stored().EditOverrideAz, QStringLiteral("45.25"));
}

// The keyboard chooses as the mouse does: the pick line ticked by Space,
// then the arrows moved to a reading's line and OK, is the reading chosen
// with its own rule (no override left over from the pick line), as two
// clicks choose it.
TEST_F(AzimuthFormFixture, TheArrowsAndOkChooseTheCurrentLineAsAClickDoes)
{
    // Space ticks the pick line and with it the override; two Down presses only move the current
    // row, without a click.
    QListWidget &list = *Form.CheckListAzimuth;
    list.setCurrentRow(0);
    QTest::keyClick(&list, Qt::Key_Space);
    ASSERT_EQ(list.item(0)->checkState(), Qt::Checked);
    ASSERT_TRUE(Form.CheckOverrideAz->isChecked());
    QTest::keyClick(&list, Qt::Key_Down);
    QTest::keyClick(&list, Qt::Key_Down);
    ASSERT_EQ(list.currentRow(), 2);
    Form.ButtonOKClick();
    const TAzimuthChoice byKeys = Stored();

    // Loading again resets the form so the click path starts from the same state as the key path.
    Form.Load(ThreeItems(), QStringLiteral("gons"), QStringLiteral("ft"), false, false);
    emit list.itemClicked(list.item(0));
    emit list.itemClicked(list.item(2));
    Form.ButtonOKClick();
    const TAzimuthChoice byClicks = Stored();

    EXPECT_EQ(byKeys.SelectedItem, 2);
    EXPECT_FALSE(byKeys.CheckOverrideAz);
    EXPECT_EQ(byKeys.SelectedItem, byClicks.SelectedItem);
    EXPECT_EQ(byKeys.CheckOverrideAz, byClicks.CheckOverrideAz);
    for (size_t i = 0; i < byKeys.Items.size(); ++i)
        EXPECT_EQ(int(byKeys.Items[i].State), int(byClicks.Items[i].State)) << i;
}

// An unparsable northing gives the invalid result and one box and is replaced by "0"; the valid
// depth and the override box stay as they were.
TEST_F(AzimuthFormFixture, InvalidNumberKeepsTheDialogOpenWithAZero)
{
    Form.EditTieInNorthing->setText(QStringLiteral("12,x"));
    Form.EditTieInDepth->setText(QStringLiteral("7.5"));
    Form.ButtonOKClick();
    EXPECT_EQ(Form.result(), AZIMUTH_RESULT_INVALID);
    EXPECT_EQ(Boxes.Count(), 1u);
    EXPECT_EQ(Form.EditTieInNorthing->text(), QStringLiteral("0"));
    EXPECT_EQ(Form.EditTieInDepth->text(), QStringLiteral("7.5"));
    EXPECT_FALSE(Form.CheckOverrideAz->isChecked());
}

// Choosing tie-in without zero-depth insertion warns once but still opens page 2; OK there gives
// the tie-in result with the typed azimuth.
TEST_F(AzimuthFormFixture, PagesGiveTheirOutcomesAndTheCloseBoxCancels)
{
    // Tie-in without zero-depth insertion: the warning, the page all the same.
    Form.ReferenceRadioGroupClick(REFERENCE_TYPE_TIE_IN);
    ASSERT_EQ(Boxes.Count(), 1u);
    EXPECT_TRUE(Boxes.Last().text.startsWith(QStringLiteral("To use this option, you must first enable")));
    EXPECT_EQ(Form.AzimuthPage->currentIndex(), 2);
    Form.EditTieInAzimuth->setText(QStringLiteral("33"));
    Form.ButtonOKClick();
    EXPECT_EQ(Form.result(), AZIMUTH_RESULT_TIE_IN);
    EXPECT_DOUBLE_EQ(Form.TieIn().Azimuth, 33.0);

    // The page and the radio group agree either way round.
    Form.AzimuthPage->setCurrentIndex(1);
    // Changing the page updates the radio group's reference type, so OK gives the magnetic result.
    EXPECT_EQ(Form.ReferenceType(), REFERENCE_TYPE_MAGNETIC);
    Form.ButtonOKClick();
    EXPECT_EQ(Form.result(), AZIMUTH_RESULT_MAGNETIC);

    Form.AzimuthPage->setCurrentIndex(0);
    // On page 0 a click on the pick line makes OK return the pick result.
    emit Form.CheckListAzimuth->itemClicked(Form.CheckListAzimuth->item(0));
    Form.ButtonOKClick();
    EXPECT_EQ(Form.result(), AZIMUTH_RESULT_PICK);

    // reject() acts as the close box and gives the cancel result.
    Form.reject();
    EXPECT_EQ(Form.result(), AZIMUTH_RESULT_CANCEL);
}

} // namespace
