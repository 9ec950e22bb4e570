// Brantholm's forms on a real X server with a window manager (run there by
// the "xserver" tests; elsewhere they skip): the fixed borders of the forms
// that show while a hole is processed (the About and Setup forms are met in
// the running program, tests/programs/xserver), where the forms centred
// on the main window stand at their first showing and later, and a close that
// arrives while the close question shows.
#include "WindowFixture.h"
#include "brantholm/ui/fAbout.h"
#include "brantholm/ui/fAzimuth.h"
#include "brantholm/ui/fDxf.h"
#include "brantholm/ui/fProgress.h"
#include "brantholm/ui/fSelectHole.h"
#include "brantholm/ui/fSetup.h"
#include "platform/Settings.h"
#include "tests/support/GeneratedSurvey.h"
#include "tests/support/ProgramOnX.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WindowManagerClose.h"

#include <gtest/gtest.h>

namespace {

class BrantholmFormsOnX : public window_test::WindowFixture {
protected:
    void SetUp() override
    {
        WindowFixture::SetUp(); // its tear-down runs in any case
        if (!testing_support::OnXServer())
            GTEST_SKIP() << "needs an X server with a window manager";
    }
};

TEST_F(BrantholmFormsOnX, TheWindowManagerOffersNoResizeOrMaximiseForAFixedBorder)
{
    TProgressForm progress(nullptr);
    progress.ShowInterval(1000, 1001); // the longest status it shows
    EXPECT_TRUE(testing_support::OffersNoResize(&progress));
    progress.hide();
    TAzimuthForm azimuth(nullptr);
    EXPECT_TRUE(testing_support::OffersNoResize(&azimuth));
    azimuth.hide();
}

// Frame on frame, the first showing as every later one (before its first
// showing a form's frame is the one the window manager says it will draw).
TEST_F(BrantholmFormsOnX, FormsStandCentredOnTheMainWindowFromTheirFirstShowingOn)
{
    ShowMain();
    const QRect main = testing_support::XFrame(Main.get());
    ASSERT_FALSE(main.isEmpty());
    auto *progress = new TProgressForm(Main.get());
    for (QWidget *form : std::initializer_list<QWidget *>{Main->SetupForm, Main->ExportDXFForm, progress,
                                                          Main->SelectHoleForm}) {
        const std::string name = form->windowTitle().toStdString();
        QRect frames[2];
        for (QRect &frame : frames) {
            form->show();
            frame = testing_support::XFrame(form);
            form->hide();
            ASSERT_TRUE(testing_support::WaitUntil([&] { return !form->isVisible(); }));
        }
        EXPECT_LE((frames[0].topLeft() - frames[1].topLeft()).manhattanLength(), 3)
            << name << ": first at " << frames[0].x() << "," << frames[0].y() << " " << frames[0].width() << "x"
            << frames[0].height() << ", later at " << frames[1].x() << "," << frames[1].y() << " "
            << frames[1].width() << "x" << frames[1].height();
        for (const QRect &frame : frames)
            EXPECT_LE((frame.center() - main.center()).manhattanLength(), 3)
                << name << " at " << frame.x() << "," << frame.y() << " " << frame.width() << "x" << frame.height();
    }
}

// The About form, a new one at each showing, frame on frame on the main window.
TEST_F(BrantholmFormsOnX, AboutStandsCentredOnTheMainWindow)
{
    ShowMain();
    const QPointF main = testing_support::CentreOf(testing_support::XFrame(Main.get()));
    for (int showing = 0; showing < 2; ++showing) {
        TAboutForm about(Main.get());
        about.show();
        EXPECT_TRUE(testing_support::CentredOn(testing_support::XFrame(&about), main)) << "showing " << showing;
    }
}

// A first start (no place stored): the main window opens centred on the
// screen and the splash centred on it, frame on frame.
TEST_F(BrantholmFormsOnX, TheSplashOfAFirstStartStandsCentredOnTheMainWindow)
{
    QRect splash, main;
    {
        // Held until measured, then closed.
        const testing_support::ShowAnswerer<TAboutForm> measure([&](TAboutForm *form) {
            if (!Main->SplashMode)
                return;
            form->TimerClose->stop();
            splash = testing_support::XFrame(form);
            main = testing_support::XFrame(Main.get());
            form->close();
        });
        Main->show();
        ASSERT_TRUE(testing_support::WaitUntil([&] { return !splash.isNull() && Main->AboutForm == nullptr; }));
    }
    EXPECT_TRUE(testing_support::CentredOn(main, testing_support::CentreOf(testing_support::XWorkArea())))
        << "the main window";
    EXPECT_TRUE(testing_support::CentredOn(splash, testing_support::CentreOf(main))) << "the splash";
}

// A stored place on no screen: the window comes back to the primary
// screen's work area, frame and all.
TEST_F(BrantholmFormsOnX, AStoredPlaceOffTheScreenComesBackWhole)
{
    Main->SettingsKey()->WriteInteger(QStringLiteral("ProcessPosition"), QStringLiteral("Top"), 3000);
    Main->SettingsKey()->WriteInteger(QStringLiteral("ProcessPosition"), QStringLiteral("Left"), 5000);
    ShowMain();
    const QRect work = testing_support::XWorkArea();
    const QRect frame = testing_support::XFrame(Main.get());
    EXPECT_TRUE(work.contains(frame)) << "the frame " << frame.width() << "x" << frame.height() << " at "
                                      << frame.x() << "," << frame.y();
    EXPECT_LE((frame.topLeft() - work.topLeft()).manhattanLength(), 3) << frame.x() << "," << frame.y();
}

// A second close of the main window arrives while it asks about a result
// window's unsaved results: the answer No keeps the program, unasked again.
TEST_F(BrantholmFormsOnX, ACloseDuringTheCloseQuestionGoesWithItsAnswer)
{
    ShowMain();
    ASSERT_EQ(OpenWithPreselections(testing_support::GenerateSurvey(QStringLiteral("r7"), Dir.file(QStringLiteral("gen")))), 0);
    ASSERT_EQ(GridForms().size(), 1u);
    ActivateMain();
    testing_support::ProgramServicesOnX services;
    bool secondCame = false;
    testing_support::AnswerBoxes answers([&](const QString &) {
        secondCame = secondCame || testing_support::CloseByWindowManager(Main.get());
        return QMessageBox::No;
    });
    ASSERT_TRUE(testing_support::CloseByWindowManager(Main.get()));
    EXPECT_TRUE(secondCame);
    ASSERT_TRUE(testing_support::RunQueued());
    ASSERT_EQ(answers.texts.size(), 1) << answers.texts.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(answers.texts.first().endsWith(QStringLiteral("Are you sure you wish to quit and lose all processed results?")));
    EXPECT_TRUE(Main->isVisible());
    EXPECT_EQ(GridForms().size(), 1u);
}

} // namespace
