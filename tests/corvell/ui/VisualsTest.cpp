// What the control program's main window shows beyond its controls' contents:
// the status bar's panels and the program's icon. Offscreen, and once more on
// a real X server with a window manager (label "xserver"), where the icon is
// also read as the window manager reads it.
#include "corvell/ui/fMain.h"
#include "lib/common/Dialogs.h"
#include "tests/support/ProgramIcon.h"
#include "platform/ScriptedMessageService.h"
#include "tests/corvell/CorvellProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowManager.h"

#include <QApplication>
#include <QLabel>
#include <QStatusBar>
#include <gtest/gtest.h>

namespace {

using corvell_test::Program;
using testing_support::TempDir;

// The status bar's two panels stand from the left, 500 and 50 pixels wide:
// the version follows the status text and ends well inside the window.
TEST(CorvellVisuals, TheVersionStandsAfterTheStatusTextClearOfTheRightEdge)
{
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root);
    ASSERT_TRUE(program.Show());
    TCorvellMainForm &w = *program.window;
    w.vSetStatus(QStringLiteral("Survey running"), false);
    ASSERT_EQ(w.StatusVersion->text(), QStringLiteral("v") + ProgramVersionText);
    const int status = w.StatusText->mapTo(&w, QPoint(0, 0)).x();
    const int version = w.StatusVersion->mapTo(&w, QPoint(0, 0)).x();
    const int textEnd = version + w.StatusVersion->contentsRect().left()
                        + w.StatusVersion->fontMetrics().horizontalAdvance(w.StatusVersion->text());
    EXPECT_EQ(w.StatusText->width(), 500);
    EXPECT_GE(version, status + 500);
    EXPECT_LE(version, status + 500 + 20);
    EXPECT_GE(w.StatusVersion->width(), w.StatusVersion->fontMetrics().horizontalAdvance(w.StatusVersion->text()));
    EXPECT_LE(textEnd, w.width() - 20) << "text ends at " << textEnd << " of " << w.width();
    if (testing_support::OnXServer()) {
        const QString icon = testing_support::XProperty(&w, "_NET_WM_ICON");
        EXPECT_TRUE(icon.contains(QStringLiteral("32 x 32"))) << icon.left(200).toStdString();
    }
    // Its windows carry the program's own icon, the one its desktop entry shows.
    EXPECT_TRUE(testing_support::IsProgramsDrawing(QApplication::windowIcon(), QStringLiteral("corvell")));
    EXPECT_TRUE(program.Close());
}

} // namespace
