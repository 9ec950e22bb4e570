// The hole selection, progress and about forms.
#include "brantholm/ui/fAbout.h"
#include "brantholm/ui/fProgress.h"
#include "brantholm/ui/fSelectHole.h"
#include "lib/common/ui/Logo.h"

#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <gtest/gtest.h>

// Before Fill the button shows a placeholder; with every hole checked it offers Deselect all, and
// one unchecked hole turns it to Select all. Each click checks or unchecks every hole and flips
// the text. An empty list counts as all checked.
TEST(SelectHoleForm, AllButtonFollowsTheChecks)
{
    TSelectHoleForm form(nullptr);
    EXPECT_EQ(form.ButtonAll->text(), "Select mode not set yet");
    form.Fill({"North", "South 2", "East"}, {true, true, true});
    form.CheckListHolesClick();
    EXPECT_EQ(form.ButtonAll->text(), "Deselect all");
    EXPECT_FALSE(form.SelectAllMode);

    // Changing a check state directly updates the button, with no call to CheckListHolesClick.
    form.CheckListHoles->item(1)->setCheckState(Qt::Unchecked); // as a click does
    EXPECT_EQ(form.ButtonAll->text(), "Select all");
    EXPECT_TRUE(form.SelectAllMode);

    form.ButtonAll->click();
    EXPECT_EQ(form.CheckedStates(), (std::vector<bool>{true, true, true}));
    EXPECT_EQ(form.ButtonAll->text(), "Deselect all");
    form.ButtonAll->click();
    EXPECT_EQ(form.CheckedStates(), (std::vector<bool>{false, false, false}));
    EXPECT_EQ(form.ButtonAll->text(), "Select all");

    form.Fill({}, {});
    form.CheckListHolesClick();
    EXPECT_EQ(form.ButtonAll->text(), "Deselect all");
}

// IsOpen follows show and close, and close() ends it as the window's close box does.
TEST(ProgressForm, IsOpenWhileShownAndFalseOnceClosed)
{
    TProgressForm form(nullptr);
    EXPECT_FALSE(form.IsOpen);
    form.show();
    EXPECT_TRUE(form.IsOpen);
    form.ShowInterval(3, 4);
    EXPECT_EQ(form.LabelStatus->text(), "Processing interval 3-4");
    form.close(); // the user's close box
    EXPECT_FALSE(form.IsOpen);
}

TEST(ProgressForm, ShowsTheMakersSmallLogo)
{
    TProgressForm form(nullptr);
    const QImage logo = LogoPicture(QStringLiteral("LOGO_32X32")).toImage();
    ASSERT_FALSE(logo.isNull());
    // The form's image must match the LOGO_32X32 picture pixel for pixel.
    EXPECT_EQ(form.ProgressImage->pixmap().toImage(), logo);
}

TEST(AboutForm, MemoryStatusFromTheSystem)
{
    qint64 total = 0;
    int load = -1;
    // MemoryStatus must succeed with a positive total and a load percentage from 0 to 100.
    ASSERT_TRUE(TAboutForm::MemoryStatus(&total, &load));
    EXPECT_GT(total, 0);
    EXPECT_GE(load, 0);
    EXPECT_LE(load, 100);
}
