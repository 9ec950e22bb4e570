// The control program's forms with a fixed border, and a close that arrives
// while the close question shows, on a real X server with a window manager
// (run there by the "xserver" tests; elsewhere they skip).
#include "corvell/ui/fAbout.h"
#include "corvell/ui/fAzimuth.h"
#include "corvell/ui/fCollar.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fProgress.h"
#include "corvell/ui/fResume.h"
#include "corvell/ui/fSight.h"
#include "corvell/ui/fStart.h"
#include "corvell/ui/fStopwatch.h"
#include "corvell/core/CorvellSettings.h"
#include "platform/ScriptedMessageService.h"
#include "platform/Settings.h"
#include "platform/ui/WidgetMessageService.h"
#include "tests/corvell/CorvellProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/OnXTest.h"
#include "tests/support/ProgramOnX.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WindowManagerClose.h"

#include <QApplication>
#include <QDialog>
#include <QGuiApplication>
#include <QMessageBox>
#include <QScreen>
#include <QTimer>
#include <algorithm>
#include <iterator>
#include <optional>
#include <gtest/gtest.h>

namespace {

using corvell_test::Program;
using testing_support::CentredOn;
using testing_support::CentreOf;
using testing_support::TempDir;
using testing_support::XFrame;

// In the screen's pixels, as XFrame gives frames, at every scale.
QPointF WorkAreaCentre() { return CentreOf(testing_support::XWorkArea()); }

// Keeps `place` in the settings as the main window's place, as a close does.
void StoreMainWindowPlace(const QPoint &place)
{
    const std::unique_ptr<platform::Settings> common = platform::Settings::OpenRegistryKey(CommonGyroProgramKey());
    common->WriteInteger(QStringLiteral("SurveyPosition"), QStringLiteral("Left"), place.x());
    common->WriteInteger(QStringLiteral("SurveyPosition"), QStringLiteral("Top"), place.y());
}

// The forms made when they are used, owned by the main window as then.
std::vector<QWidget *> FormsMadeWhenUsed(TCorvellMainForm *window)
{
    static const bool alive = true; // outlives the forms
    return {new TSightForm(window), new TProgressForm(window),
            new TStopwatchForm(window->SurveyActions->Survey, alive, window)};
}

// The control program in a settings and data root of its own, the boxes of
// its start-up scripted.
struct ProgramInRoot {
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program {root};
};

class CorvellFormsOnX : public testing_support::OnXTest {
protected:
    // A new program (the one before it ended first), not yet shown.
    Program &Make()
    {
        made.reset();
        made.emplace();
        return made->program;
    }
    std::optional<ProgramInRoot> made;
};

TEST_F(CorvellFormsOnX, TheWindowManagerOffersNoResizeOrMaximiseForAFixedBorder)
{
    Program &program = Make();
    ASSERT_TRUE(program.Show());
    TCorvellMainForm *window = program.window.get();
    EXPECT_TRUE(testing_support::OffersNoResize(window));
    new TAboutForm(window);
    FormsMadeWhenUsed(window); // found below among its children
    int checked = 0;
    for (QDialog *form : window->findChildren<QDialog *>()) {
        const QString caption = form->windowTitle();
        // A single, dialog or tool-window border.
        if (!QStringList{QStringLiteral("Site Location"), QStringLiteral("Toolface sight alignment"),
                         QStringLiteral("End pause mode - Resume survey..."), QStringLiteral("Keypad"),
                         QStringLiteral("Stopwatch synchronization"), QStringLiteral("Download Progress"),
                         QStringLiteral("About the program...")}
                 .contains(caption))
            continue;
        EXPECT_TRUE(testing_support::OffersNoResize(form));
        form->hide();
        ++checked;
    }
    EXPECT_EQ(checked, 7);
    EXPECT_TRUE(program.Close());
}

// The splash, the forms and the message boxes centred on the screen stand
// there frame and all, at their first showing as at every later one.
TEST_F(CorvellFormsOnX, FormsStandCentredOnTheScreenFromTheirFirstShowingOn)
{
    Program &program = Make();
    QRect splash;
    {
        // Held until measured, then closed.
        const testing_support::ShowAnswerer<TAboutForm> measure([&](TAboutForm *form) {
            form->CloseTimer->stop();
            splash = XFrame(form);
            form->close();
        });
        ASSERT_TRUE(program.Show());
    }
    EXPECT_TRUE(CentredOn(splash, WorkAreaCentre())) << "the splash";
    TCorvellMainForm *window = program.window.get();
    EXPECT_TRUE(CentredOn(XFrame(window), WorkAreaCentre())) << "the main window, no place stored";
    TSurveyActions &survey = *window->SurveyActions;
    std::vector<QWidget *> forms{program.setup, survey.StartForm, survey.CollarForm, survey.AzimuthForm};
    std::ranges::copy(FormsMadeWhenUsed(window), std::back_inserter(forms));
    for (QWidget *form : forms) {
        const std::array<QRect, 2> frames = testing_support::FramesAtTwoShowings(form);
        for (const QRect &frame : frames)
            EXPECT_TRUE(CentredOn(frame, WorkAreaCentre())) << '"' << form->windowTitle().toStdString() << '"';
    }
    // The About form: a new one at each showing.
    for (int showing = 0; showing < 2; ++showing) {
        auto *about = new TAboutForm(window);
        about->show();
        EXPECT_TRUE(CentredOn(XFrame(about), WorkAreaCentre())) << "About";
        delete about;
    }

    // Message boxes, each a new window: on the screen, or on the main
    // window (moved off the screen's centre to tell the two apart).
    window->move(40, 60);
    const QPoint moved = testing_support::InScreenPixels(QPoint(40, 60), window);
    ASSERT_TRUE(testing_support::WaitUntil([&] { return (XFrame(window).topLeft() - moved).manhattanLength() <= 2; }));
    window->activateWindow();
    ASSERT_TRUE(testing_support::WaitUntil([&] { return QApplication::activeWindow() == window; }));
    const QPointF mainCentre = CentreOf(XFrame(window));
    platform::WidgetMessageService service;
    for (const auto placement : {platform::MessagePlacement::Default, platform::MessagePlacement::CenterOnScreen,
                                 platform::MessagePlacement::CenterOnMainWindow}) {
        const bool onMain = placement == platform::MessagePlacement::CenterOnMainWindow;
        for (int showing = 0; showing < 2; ++showing) {
            QRect frame;
            const testing_support::ShowAnswerer<QMessageBox> measure([&](QMessageBox *box) {
                frame = XFrame(box);
                box->reject();
            });
            service.Show({.caption = QStringLiteral("Confirm?"),
                          .text = QStringLiteral("Are you sure you want to close the program?"),
                          .icon = platform::MessageIcon::Question,
                          .buttons = {platform::MessageButton::Yes, platform::MessageButton::No},
                          .checkBox = placement != platform::MessagePlacement::Default,
                          .placement = placement});
            EXPECT_TRUE(CentredOn(frame, onMain ? mainCentre : WorkAreaCentre()))
                << "a message box, placement " << int(placement);
        }
    }
    EXPECT_TRUE(program.Close());
}

// The keypad's frame stands under the main window's, its top 45 pixels below
// the main window's top, at its first showing as at every later one.
TEST_F(CorvellFormsOnX, TheKeypadStandsBelowTheMainWindowsTopFromItsFirstShowingOn)
{
    Program &program = Make();
    ASSERT_TRUE(program.Show());
    TCorvellMainForm *window = program.window.get();
    const QRect main = XFrame(window);
    const QPoint place = main.topLeft() + testing_support::InScreenPixels(QPoint(0, 45), window);
    const std::array<QRect, 2> frames = testing_support::FramesAtTwoShowings(window->SurveyActions->KeypadForm);
    for (int showing = 0; showing < 2; ++showing)
        EXPECT_LE((frames[showing].topLeft() - place).manhattanLength(), 3)
            << "showing " << showing << ": at " << frames[showing].x() << "," << frames[showing].y() << ", not at "
            << place.x() << "," << place.y();
    EXPECT_TRUE(program.Close());
}

// A place kept from a larger screen, or from a monitor that is gone: the main
// window's whole frame comes back onto the work area, title bar and all.
TEST_F(CorvellFormsOnX, AStoredPlaceOffTheScreenComesBackWhole)
{
    const QRect screen = QGuiApplication::primaryScreen()->geometry();
    const struct {
        const char *what;
        QPoint place;
    } cases[] = {{"beyond the screen's bottom right corner", screen.bottomRight() + QPoint(200, 100)},
                 {"mostly off its right edge", QPoint(screen.right() - 100, 100)},
                 {"on a monitor left of it", QPoint(screen.left() - 1500, 200)}};
    for (const auto &c : cases) {
        Program &program = Make();
        StoreMainWindowPlace(c.place);
        ASSERT_TRUE(program.Show()) << c.what;
        const QRect work = testing_support::XWorkArea();
        QRect frame;
        // Where the start-up puts it, once the window manager has moved it there.
        EXPECT_TRUE(testing_support::WaitUntil([&] {
            frame = XFrame(program.window.get());
            return work.contains(frame);
        })) << c.what << ": the frame " << frame.width() << "x" << frame.height() << " at " << frame.x() << ","
            << frame.y();
        EXPECT_TRUE(program.Close()) << c.what;
    }
}

// At every scale and screen size (the runs at QT_SCALE_FACTOR 2 and at
// Xft.dpi 192 on 1600 x 1000, at 1.5 on 1024 x 768) each window of the program
// stands on the screen's work area, and every button it shows can be reached
// there: a window larger than the work area at its scale fits it, its
// contents scrolled or laid out smaller.
TEST_F(CorvellFormsOnX, EveryButtonCanBeReachedOnTheWorkArea)
{
    Program &program = Make();
    ASSERT_TRUE(program.Show());
    TCorvellMainForm *window = program.window.get();
    EXPECT_TRUE(testing_support::EveryButtonReachable(window));
    TSurveyActions &survey = *window->SurveyActions;
    std::vector<QWidget *> forms{program.terminal, program.debug, program.setup, survey.StartForm,
                                 survey.CollarForm, survey.AzimuthForm, survey.ResumeForm};
    std::ranges::copy(FormsMadeWhenUsed(window), std::back_inserter(forms));
    forms.push_back(new TAboutForm(window));
    for (QWidget *form : forms) {
        if (auto *about = qobject_cast<TAboutForm *>(form))
            about->CloseTimer->stop();
        form->show();
        EXPECT_TRUE(testing_support::EveryButtonReachable(form));
        form->hide();
        ASSERT_TRUE(testing_support::WaitUntil([&] { return !form->isVisible(); }));
    }
    EXPECT_TRUE(program.Close());
}

// A stored place is where the main window first shows: it maps there, and
// does not stand anywhere else first and move later.
TEST_F(CorvellFormsOnX, AStoredPlaceIsWhereTheMainWindowFirstShows)
{
    Program &program = Make();
    const QPoint place(60, 50);
    StoreMainWindowPlace(place);
    TCorvellMainForm *window = program.window.get();
    // Where X has the frame when the window is first shown on the screen.
    QRect first;
    window->winId();
    testing_support::FirstExposure exposed(window, [&] { first = testing_support::XFrameAndClientNow(window)[0]; });
    ASSERT_TRUE(program.Show());
    ASSERT_TRUE(testing_support::WaitUntil([&] { return !first.isEmpty(); }));
    const QPoint expected = testing_support::InScreenPixels(place, window);
    EXPECT_LE((first.topLeft() - expected).manhattanLength(), 2)
        << "first shown at " << first.x() << "," << first.y() << ", not at " << expected.x() << "," << expected.y();
    EXPECT_LE((XFrame(window).topLeft() - expected).manhattanLength(), 2);
    EXPECT_TRUE(program.Close());
}

// During a survey a second close arrives while the close question shows: the
// answer No keeps the program and the survey, unasked again.
TEST_F(CorvellFormsOnX, ACloseDuringTheCloseQuestionGoesWithItsAnswer)
{
    Program &program = Make();
    ASSERT_TRUE(program.Show());
    program.window->Survey.SurveyRunning = true;
    testing_support::ProgramServicesOnX services;
    bool secondCame = false;
    testing_support::AnswerBoxes answers([&](const QString &) {
        secondCame = secondCame || testing_support::CloseByWindowManager(program.window.get());
        return QMessageBox::No;
    });
    ASSERT_TRUE(testing_support::CloseByWindowManager(program.window.get()));
    EXPECT_TRUE(secondCame);
    ASSERT_TRUE(testing_support::RunQueued());
    EXPECT_EQ(answers.texts.join(QStringLiteral(" | ")).toStdString(),
              "There is a survey ongoing. Are you sure you want to close the program?");
    EXPECT_TRUE(program.window->isVisible());
    EXPECT_TRUE(program.window->Survey.SurveyRunning);
    program.window->Survey.SurveyRunning = false; // the close asks nothing
    EXPECT_TRUE(program.Close());
}

} // namespace
