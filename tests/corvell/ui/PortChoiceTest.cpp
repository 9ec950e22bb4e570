// The port the field engineer types into the setup form (the simulated
// tool's pseudo-terminal): it stays chosen when Options is opened again, in
// the settings, and across a restart of the program.
#include "corvell/ui/fMain.h"
#include "corvell/ui/fSetup.h"
#include "platform/ScriptedMessageService.h"
#include "tests/corvell/CorvellProgram.h"
#include "tests/support/SimulatedTool.h"
#include "tests/support/TempDir.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using corvell_test::Program;
using testing_support::SimulatedTool;
using testing_support::TempDir;

namespace {

constexpr int kGuardMs = 60000; // against a hang only

bool WaitFor(const std::function<bool()> &done) { return QTest::qWaitFor(done, kGuardMs); }

// Opens Options (not modal here, so the test can type into it).
void OpenOptions(Program &program)
{
    program.setup->show();
    program.setup->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(program.setup, kGuardMs));
}

} // namespace

TEST(CorvellPortChoice, ATypedPortIsKeptInOptionsInTheSettingsAndAcrossARestart)
{
    SimulatedTool tool({});
    ASSERT_FALSE(tool.Path().isEmpty());
    TempDir root;
    platform::ScriptedMessageService boxes;
    {
        Program program(root);
        ASSERT_TRUE(program.Show());
        program.serial->BaudRate = 9600;
        OpenOptions(program);
        QLineEdit *typed = program.setup->ComPortCombo->lineEdit();
        ASSERT_NE(typed, nullptr);
        typed->setFocus();
        typed->selectAll();
        QTest::keyClicks(typed, tool.Path());
        QTest::keyClick(typed, Qt::Key_Tab); // on to the next control
        ASSERT_TRUE(WaitFor([&] { return program.serial->PortDevice == tool.Path(); }));
        boxes.Clear();
        program.setup->CheckCommButtonClick();
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().text, QStringLiteral("Communications with tool OK."));
        program.setup->OKButtonClick();
        EXPECT_EQ(program.serial->PortDevice, tool.Path());

        // Options opened again still shows the typed port.
        boxes.Clear();
        OpenOptions(program);
        EXPECT_EQ(program.setup->ComPortCombo->currentText(), tool.Path());
        EXPECT_EQ(program.serial->PortDevice, tool.Path());
        program.setup->CancelButtonClick();
        EXPECT_EQ(boxes.Count(), 0u);
        EXPECT_TRUE(program.Close());
    }
    {
        // The next start takes the stored port and keeps it.
        Program program(root);
        ASSERT_TRUE(program.Show());
        EXPECT_EQ(program.window->Settings.PortDevice, tool.Path());
        EXPECT_EQ(program.serial->PortDevice, tool.Path());
        EXPECT_EQ(program.setup->ComPortCombo->currentText(), tool.Path());
        EXPECT_TRUE(program.Close());
    }
    {
        Program program(root);
        ASSERT_TRUE(program.Show());
        EXPECT_EQ(program.serial->PortDevice, tool.Path());
        EXPECT_TRUE(program.Close());
    }
}
