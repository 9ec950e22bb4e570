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
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <unistd.h>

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

// The settings' folder under the root, made when missing.
QString SettingsFolder(const TempDir &root)
{
    const QString folder = root.file(QStringLiteral("config/Tarnwick/Vortrel"));
    QDir().mkpath(folder);
    return folder;
}

// The port the settings keep (SurveyGyroProgram COMM/Port), as the file holds it.
QString StoredPort(const TempDir &root)
{
    QFile file(SettingsFolder(root) + QStringLiteral("/SurveyGyroProgram.ini"));
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("(no settings file)");
    for (const QByteArray &line : file.readAll().split('\n'))
        if (line.startsWith("Port="))
            return QString::fromUtf8(line.mid(5)).trimmed();
    return QStringLiteral("(no port stored)");
}

} // namespace

// The operator's adapter away at start: another port stands in for this run
// only, as said; the settings keep the adapter, and once it is back the next
// start uses it without a word. Only a choice in the setup replaces it. An
// adapter whose own name ends as the list marks a port (" *", " (connected)")
// is that very port: the marks are never part of a name.
TEST(CorvellPortChoice, AStandInPortServesOneRunAndTheSettingsKeepTheOperatorsPort)
{
    SimulatedTool tool({});
    SimulatedTool other({});
    ASSERT_FALSE(tool.Path().isEmpty());
    ASSERT_FALSE(other.Path().isEmpty());
    const auto machinePorts = [&] { return std::vector<platform::SerialPortEntry>{{other.Path(), false}}; };
    for (const QString &name : {QStringLiteral("adapter"), QStringLiteral("adapter *"),
                               QStringLiteral("adapter (connected)")}) {
        SCOPED_TRACE(name.toStdString());
        TempDir root;
        const QString adapter = root.file(name);
        QFile settings(SettingsFolder(root) + QStringLiteral("/SurveyGyroProgram.ini"));
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
        settings.write("[COMM]\nPort=" + adapter.toUtf8() + "\nBaud=9600\n");
        settings.close();
        platform::ScriptedMessageService boxes;
        const QString standIn = QStringLiteral("Com port ") + adapter + QStringLiteral(" not found; ") + other.Path()
            + QStringLiteral(" selected.");
        {
            // The adapter is away: told, another port stands in.
            Program program(root, machinePorts);
            ASSERT_TRUE(program.Show());
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Last().text, standIn);
            EXPECT_EQ(program.serial->PortDevice, other.Path());
            // Options opened and closed with OK chooses nothing.
            program.setup->show();
            program.setup->OKButtonClick();
            EXPECT_EQ(StoredPort(root), adapter);
            EXPECT_TRUE(program.Close());
        }
        EXPECT_EQ(StoredPort(root), adapter);

        // The adapter back: the next start uses it without a word.
        ASSERT_EQ(::symlink(QFile::encodeName(tool.Path()).constData(), QFile::encodeName(adapter).constData()), 0);
        boxes.Clear();
        {
            Program program(root, machinePorts);
            ASSERT_TRUE(program.Show());
            EXPECT_EQ(boxes.Count(), 0u) << boxes.Last().text.toStdString();
            EXPECT_EQ(program.serial->PortDevice, adapter);
            program.serial->BaudRate = 9600;
            program.setup->CheckCommButtonClick();
            ASSERT_GE(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Last().text, QStringLiteral("Communications with tool OK."));
            EXPECT_TRUE(program.Close());
        }
        EXPECT_EQ(StoredPort(root), adapter);

        // Away again, and the operator picks the other port in the setup: that is the port now.
        ASSERT_TRUE(QFile::remove(adapter));
        boxes.Clear();
        {
            Program program(root, machinePorts);
            ASSERT_TRUE(program.Show());
            EXPECT_EQ(boxes.Count(), 1u);
            OpenOptions(program);
            const int item = program.setup->ComPortCombo->findText(other.Path());
            ASSERT_GE(item, 0);
            program.setup->ComPortCombo->setCurrentIndex(item);
            emit program.setup->ComPortCombo->activated(item);
            program.setup->OKButtonClick();
            EXPECT_EQ(StoredPort(root), other.Path());
            EXPECT_TRUE(program.Close());
        }
        EXPECT_EQ(StoredPort(root), other.Path());
    }
}

// The operator's adapter back while a run works with the port standing in
// for it: told as a chosen port's return is, and the port again from then on.
TEST(CorvellPortChoice, TheOperatorsPortBackDuringARunOnAStandInIsToldAndTakenAgain)
{
    SimulatedTool tool({});
    SimulatedTool other({});
    ASSERT_FALSE(tool.Path().isEmpty());
    ASSERT_FALSE(other.Path().isEmpty());
    const auto machinePorts = [&] { return std::vector<platform::SerialPortEntry>{{other.Path(), false}}; };
    TempDir root;
    const QString adapter = root.file(QStringLiteral("adapter"));
    QFile settings(SettingsFolder(root) + QStringLiteral("/SurveyGyroProgram.ini"));
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly));
    settings.write("[COMM]\nPort=" + adapter.toUtf8() + "\nBaud=9600\n");
    settings.close();
    platform::ScriptedMessageService boxes;
    Program program(root, machinePorts);
    ASSERT_TRUE(program.Show());
    ASSERT_EQ(boxes.Count(), 1u);
    ASSERT_EQ(program.serial->PortDevice, other.Path());
    // The run works with the tool on the stand-in.
    program.serial->BaudRate = 9600;
    program.setup->CheckCommButtonClick();
    ASSERT_EQ(boxes.Last().text, QStringLiteral("Communications with tool OK."));
    boxes.Clear();

    ASSERT_EQ(::symlink(QFile::encodeName(tool.Path()).constData(), QFile::encodeName(adapter).constData()), 0);
    EXPECT_TRUE(WaitFor([&] { return boxes.Count() > 0; }));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Com port ") + adapter + QStringLiteral(" added to system!"));
    EXPECT_EQ(program.serial->PortDevice, adapter);
    boxes.Clear();
    program.serial->BaudRate = 9600;
    program.setup->CheckCommButtonClick();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Communications with tool OK."));
    EXPECT_TRUE(program.Close());
    EXPECT_EQ(StoredPort(root), adapter);
}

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
