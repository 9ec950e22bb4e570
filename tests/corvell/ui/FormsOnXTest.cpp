// The control program's forms with a fixed border, and a close that arrives
// while the close question shows, on a real X server with a window manager
// (run there by the "xserver" tests; elsewhere they skip).
#include "corvell/ui/fAbout.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fProgress.h"
#include "corvell/ui/fSight.h"
#include "corvell/ui/fStopwatch.h"
#include "platform/ScriptedMessageService.h"
#include "tests/corvell/CorvellProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/ProgramOnX.h"
#include "tests/support/WindowManager.h"
#include "tests/support/WindowManagerClose.h"

#include <QDialog>
#include <gtest/gtest.h>

namespace {

using corvell_test::Program;
using testing_support::TempDir;

TEST(CorvellFormsOnX, TheWindowManagerOffersNoResizeOrMaximiseForAFixedBorder)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    TCorvellMainForm *window = program.window.get();
    EXPECT_TRUE(testing_support::OffersNoResize(window));
    // The forms made when they are used, owned by the main window as then.
    new TAboutForm(window);
    new TSightForm(window);
    new TProgressForm(window);
    static const bool alive = true; // outlives the form
    new TStopwatchForm(window->SurveyActions->Survey, alive, window);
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

// During a survey a second close arrives while the close question shows: the
// answer No keeps the program and the survey, unasked again.
TEST(CorvellFormsOnX, ACloseDuringTheCloseQuestionGoesWithItsAnswer)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    TempDir root;
    platform::ScriptedMessageService scripted;
    Program program(root);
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
