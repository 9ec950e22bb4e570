// The loader's windows on the offscreen platform, with the simulated
// bootloader on a pseudo-terminal behind the port list.
#include "UploadFakes.h"
#include "fenwray/ui/fDebug.h"
#include "fenwray/ui/fMain.h"
#include "platform/FileNames.h"
#include "platform/Folders.h"
#include "platform/Settings.h"
#include "platform/ui/ComboChoiceField.h"
#include "platform/ui/FolderDialog.h"
#include "support/ProgramIcon.h"
#include "support/SimulatedTool.h"
#include "support/SpecialFiles.h"
#include "support/WindowManager.h"
#include "support/WindowManagerClose.h"
#include "tests/support/ProgramOnX.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QScopeGuard>
#include <QSettings>
#include <QStatusBar>
#include <QStyle>
#include <QUrl>
#include <QStyleOptionComboBox>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using namespace fenwray_test;
using platform::MessageButton;
using testing_support::SimulatedTool;
using testing_support::SpecialFile;
using testing_support::ReadAll;
using testing_support::TempDir;

constexpr int kBlocks = 6;

class FenwrayWindow : public ::testing::Test {
protected:
    FenwrayWindow()
    {
        SetDialogsBuild(DialogsBuild::Fenwray);
        temp.write(QStringLiteral("fw.gbl"), Firmware(kBlocks, 149));
    }
    ~FenwrayWindow() override
    {
        if (window)
            window->close();
        window.reset();
    }

    // Starts the bootloader and opens the window with `programName`; the
    // machine's ports are `extra` and then the bootloader's line.
    void Open(const QStringList &bootOptions = {}, const QString &programName = QStringLiteral("fenwray"),
              const QStringList &extra = {}, const QString &expected = QStringLiteral("fw.gbl"))
    {
        StartBootloader(bootOptions, expected);
        for (const QString &device : extra)
            ports.push_back({device, false});
        ports.push_back({boot->Path(), false});
        // The link watches the machine's ports from its start on: it starts
        // with the bootloader's line there.
        link = std::make_unique<TFormSerial>(nullptr, [this] { return ports; });
        ShowWindow(programName);
    }
    // The bootloader expects `expected` (default: the firmware file the window sends).
    void StartBootloader(const QStringList &bootOptions = {}, const QString &expected = QStringLiteral("fw.gbl"))
    {
        boot = std::make_unique<SimulatedTool>(QStringList{QStringLiteral("--firmware"), temp.file(expected)}
                                                   + bootOptions,
                                               QStringLiteral("boot"));
        ASSERT_FALSE(boot->Path().isEmpty());
    }
    void ShowWindow(const QString &programName = QStringLiteral("fenwray"))
    {
        window = std::make_unique<TMainForm>(*link, debug, programName);
        window->show();
        ASSERT_TRUE(WaitUntil([this] { return window->Shown; }));
        // The port list is filled (or found empty) right after the showing.
        ASSERT_TRUE(WaitUntil([this] { return window->COMComboBox->count() > 0 || boxes.Count() > 0; }));
    }
    void ChooseFirmware() { window->InFileNameEdit->setText(temp.file(QStringLiteral("fw.gbl"))); }
    bool Ended() const { return window->Upload.Stopped; }
    bool Said(const QByteArray &text) { return boot->Output().contains(text); }

    TempDir temp;
    platform::ScriptedMessageService boxes;
    std::vector<platform::SerialPortEntry> ports;
    TDebugForm debug;
    std::unique_ptr<SimulatedTool> boot;
    std::unique_ptr<TFormSerial> link;
    std::unique_ptr<TMainForm> window;
};

TEST_F(FenwrayWindow, StartsWithItsControlsAndOnlySendEnabled)
{
    Open();
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Tarnwick Tools Firmware Upgrade Utility"));
    // The program's own icon, the one its desktop entry shows.
    EXPECT_TRUE(testing_support::IsProgramsDrawing(window->windowIcon(), QStringLiteral("fenwray")));
    EXPECT_EQ(window->InFileNameEdit->text(), QStringLiteral("*.gbl"));
    EXPECT_EQ(window->COMComboBox->currentText(), boot->Path());
    EXPECT_TRUE(window->StatusPanel1->text().startsWith(ProgramVersionText + QStringLiteral(" [")));
    EXPECT_FALSE(window->InfoPanel->isVisible());
    EXPECT_FALSE(debug.isVisible());
    EXPECT_FALSE(window->Image->isVisible());
    EXPECT_FALSE(window->BlockSizeEdit->isEnabled());
    EXPECT_EQ(window->BlockSizeEdit->text(), QStringLiteral("149"));
    EXPECT_TRUE(window->WaitCheck->isChecked());
    EXPECT_FALSE(window->CloseOnCompletionCheck->isChecked());
    EXPECT_TRUE(window->CloseOnCompletionCheck->isEnabled());
    ASSERT_TRUE(WaitUntil([this] { return window->SendButton->isEnabled() && window->BrowseButton->isEnabled(); }));
    EXPECT_FALSE(window->CancelButton->isEnabled());
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(FenwrayWindow, BrowseChoosesTheFirmwareFile)
{
    Open();
    QTest::mouseClick(window->BrowseButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return window->OpenDialog && window->OpenDialog->isVisible(); }));
    EXPECT_TRUE(window->OpenDialog->FileTypes->currentText().contains(QStringLiteral("*.gbl")));
    window->OpenDialog->FolderEdit->setText(temp.file(QStringLiteral("fw.gbl")));
    window->OpenDialog->accept();
    EXPECT_EQ(window->InFileNameEdit->text(), temp.file(QStringLiteral("fw.gbl")));

    // Cancelling the dialog keeps the path.
    QTest::mouseClick(window->BrowseButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return window->OpenDialog && window->OpenDialog->isVisible(); }));
    window->OpenDialog->reject();
    EXPECT_EQ(window->InFileNameEdit->text(), temp.file(QStringLiteral("fw.gbl")));
}

// A firmware file in a folder whose name is no UTF-8 ("lat\xe9" from a
// Windows stick, beside its look-alike "lat\xc3\xa9" in UTF-8): the file line
// shows it by the escape that names its bytes back, and the line, as chosen
// or typed so, sends that very file.
TEST_F(FenwrayWindow, TheFirmwareFileLineNamesAFolderOfNoUtf8ByItsBytes)
{
    const QByteArray base = QFile::encodeName(temp.path());
    const QByteArray latin = base + "/lat\xe9";
    ASSERT_EQ(::mkdir(latin.constData(), 0700), 0);
    ASSERT_EQ(::mkdir((base + "/lat\xc3\xa9").constData(), 0700), 0);
    const auto removeLatin = qScopeGuard([&] {
        ::unlink((latin + "/fw.gbl").constData());
        ::rmdir(latin.constData()); // beyond the temporary folder's own removal
    });
    QFile firmware;
    const int fd = ::open((latin + "/fw.gbl").constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(firmware.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle));
    const QByteArray bytes = temp.read(QStringLiteral("fw.gbl"));
    ASSERT_EQ(firmware.write(bytes), bytes.size());
    firmware.close();
    // The one it would be in the look-alike folder is another's.
    temp.write(QString::fromUtf8("lat\xc3\xa9/fw.gbl"), Firmware(kBlocks, 149).replace('A', 'Z'));
    const QString shown = temp.path() + QStringLiteral("/lat\\xE9/fw.gbl");

    for (const bool typed : {false, true}) {
        SCOPED_TRACE(typed ? "typed as the line shows it" : "chosen in the dialog");
        boxes.Clear();
        ports.clear();
        Open();
        if (typed) {
            window->InFileNameEdit->clear();
            QTest::keyClicks(window->InFileNameEdit, shown);
        } else {
            QTest::mouseClick(window->BrowseButton, Qt::LeftButton);
            ASSERT_TRUE(WaitUntil([this] { return window->OpenDialog && window->OpenDialog->isVisible(); }));
            window->OpenDialog->FolderEdit->setText(platform::FileNameFromBytes(latin + "/fw.gbl"));
            window->OpenDialog->accept();
        }
        EXPECT_EQ(window->InFileNameEdit->text().toStdString(), shown.toStdString());
        ASSERT_TRUE(WaitUntil([this] { return window->SendButton->isEnabled(); }));
        QTest::mouseClick(window->SendButton, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([this] { return Ended(); }));
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("DONE!")) << boxes.Last().text.toStdString();
        EXPECT_TRUE(Said("complete: 6 blocks verified"));
        window->close();
        window.reset();
    }
}

// The loader's only settings file, Qt's "QtProject.conf" (what Qt keeps of
// its own: here a dialog's state, as Qt's file dialogs write it), is written
// under the lock every settings writer takes: while another program holds it the write waits,
// says so once and leaves the file as it is; once the lock is let go the
// state goes in with the next write, every line there kept.
TEST_F(FenwrayWindow, ItsSettingsFileIsWrittenUnderTheLockOfEverySettingsWrite)
{
    const QString file = platform::QtSettingsFile();
    ASSERT_FALSE(file.isEmpty());
    const QByteArray before = "; kept by hand\n[FileDialog]\nviewMode=Detail\n";
    ASSERT_TRUE(QDir().mkpath(QFileInfo(file).absolutePath()));
    {
        QFile settings(file);
        ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_EQ(settings.write(before), before.size());
    }
    platform::KeepQtSettingsUnderRoot(); // Qt's state from this file on
    QStringList said;
    platform::Settings::SetProblemReport([&](const QString &text) { said.append(text); });
    const auto unset = qScopeGuard([] { platform::Settings::SetProblemReport({}); });

    QProcess holder;
    holder.start(QStringLiteral("flock"), {file, QStringLiteral("-c"), QStringLiteral("echo locked; read line")});
    ASSERT_TRUE(holder.waitForReadyRead(60000)) << "flock did not start";
    ASSERT_EQ(holder.readLine(), "locked\n");
    Open();
    {
        QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
        qt.setValue(QStringLiteral("FileDialog/lastVisited"), QUrl::fromLocalFile(temp.path()));
    }
    window->close();
    window.reset();
    ASSERT_TRUE(WaitUntil([&] { return !said.isEmpty(); }));
    EXPECT_TRUE(said[0].startsWith(QStringLiteral("The settings file ") + file + " is locked by another program."))
        << said[0].toStdString();
    EXPECT_EQ(ReadAll(file), before);

    holder.write("go\n");
    ASSERT_TRUE(holder.waitForFinished(60000));
    EXPECT_TRUE(platform::Settings(file).UpdateFile());
    const QByteArray after = ReadAll(file);
    EXPECT_TRUE(after.startsWith(before)) << after.constData();
    EXPECT_TRUE(after.contains("\nlastVisited=")) << after.constData();
    EXPECT_EQ(said.size(), 1);
}

TEST_F(FenwrayWindow, UploadThroughTheWindowShowsProgressAndEnablesNothingAfterwards)
{
    Open({}, QStringLiteral("fenwray"), {temp.file(QStringLiteral("no-such-port"))});
    // The port list holds a missing port first; the bootloader's is chosen.
    ASSERT_EQ(window->COMComboBox->count(), 2);
    window->COMComboBox->setCurrentIndex(1);
    ChooseFirmware();
    ASSERT_TRUE(WaitUntil([this] { return window->SendButton->isEnabled(); }));
    QTest::mouseClick(window->SendButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return Ended(); }));
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("DONE!"));
    EXPECT_TRUE(Said("complete: 6 blocks verified"));
    EXPECT_EQ(window->ProgressBar->value(), 100);
    EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("Progress: 6/6 (100%)"));
    EXPECT_TRUE(window->Image->isVisible());
    // After the end the buttons follow at the next idle time.
    EXPECT_TRUE(WaitUntil([this] {
        return !window->SendButton->isEnabled() && !window->BrowseButton->isEnabled()
            && !window->CancelButton->isEnabled();
    }));
    // Where Send went off, the window says why and what to do.
    EXPECT_TRUE(WaitUntil([this] { return window->RestartNote->isVisible(); }));
    EXPECT_EQ(window->RestartNote->text(), QStringLiteral("The upload has ended; Send stays off. Start the program "
                                                          "again for a new upload."));
    EXPECT_TRUE(window->isVisible()); // no automatic close unless asked
    // The debug window has seen the dialogue even while hidden.
    EXPECT_TRUE(debug.EchoMemo->toPlainText().startsWith(QLatin1Char('H')));
    EXPECT_TRUE(debug.MessageMemo->toPlainText().contains(QStringLiteral("Detected > character")));
}

TEST_F(FenwrayWindow, APortThatCannotBeOpenedLeavesSendEnabled)
{
    Open({}, QStringLiteral("fenwray"), {temp.file(QStringLiteral("no-such-port"))});
    window->COMComboBox->setCurrentIndex(0);
    ChooseFirmware();
    QTest::mouseClick(window->SendButton, Qt::LeftButton);
    ASSERT_GE(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Cannot open selected serial port"));
    EXPECT_EQ(window->Upload.UploadState, BL_IDLE);
    EXPECT_TRUE(WaitUntil([this] { return window->SendButton->isEnabled(); }));
    EXPECT_FALSE(window->CancelButton->isEnabled());
}

// A firmware file that is not one (a named pipe would block the read, a link
// to /dev/zero fill the memory) is refused at Send, by name and with what it
// is, before anything goes to the bootloader; Send stays enabled.
TEST_F(FenwrayWindow, WhatIsNotAFirmwareFileIsRefusedAtSendByNameAndReason)
{
    for (const SpecialFile &special : testing_support::SpecialFiles(FIRMWARE_FILE)) {
        SCOPED_TRACE(special.What);
        const QString file = temp.file(QStringLiteral("special.gbl"));
        ASSERT_TRUE(MakeSpecialFile(special, FIRMWARE_FILE, file));
        boxes.Clear();
        ports.clear();
        debug.EchoMemo->clear();
        Open();
        window->InFileNameEdit->setText(file);
        ASSERT_TRUE(WaitUntil([this] { return window->SendButton->isEnabled(); }));
        QTest::mouseClick(window->SendButton, Qt::LeftButton);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error"));
        EXPECT_EQ(boxes.Last().text, QStringLiteral("Cannot open source file.\n") + file + QStringLiteral(": ")
                                         + special.Reason);
        EXPECT_EQ(window->Upload.UploadState, BL_IDLE);
        EXPECT_EQ(debug.EchoMemo->toPlainText(), QString()); // nothing sent
        EXPECT_TRUE(WaitUntil([this] { return window->SendButton->isEnabled(); }));
        window->close();
        window.reset();
    }
}

TEST_F(FenwrayWindow, CancelIsEnabledWhileTheUploadRunsAndEndsIt)
{
    Open({QStringLiteral("--silent-at"), QStringLiteral("block:3")});
    ChooseFirmware();
    QTest::mouseClick(window->SendButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return Said("silent after block 3"); }));
    ASSERT_TRUE(WaitUntil([this] { return window->CancelButton->isEnabled(); }));
    EXPECT_FALSE(window->SendButton->isEnabled());
    EXPECT_FALSE(window->BrowseButton->isEnabled());
    EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("Progress: 3/6 (50%)"));

    boxes.Answer(MessageButton::Yes);
    QTest::mouseClick(window->CancelButton, Qt::LeftButton);
    EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Are you sure you want to cancel?")));
    ASSERT_TRUE(WaitUntil([this] { return !window->CancelButton->isEnabled(); }));
    EXPECT_FALSE(window->SendButton->isEnabled());
    EXPECT_FALSE(window->Image->isVisible());
}

TEST_F(FenwrayWindow, AnUpdateTheToolEndsAtAnotherBlockThanTheFilesLastIsAnErrorThatShowsWhere)
{
    struct Case {
        const char *name;
        int toolBlocks; // the firmware the bootloader expects: the file's first blocks, or more
        const char *text;
        const char *progress;
        int percent;
    };
    const Case cases[] = {
        {"the tool is done before the file", kBlocks - 1,
         "The instrument ended the update and reset after block 5 of 6, before the end of the firmware file. The file "
         "may not be the one for this instrument. The update is incomplete.",
         "Stopped after block 5 of 6 (83%). The instrument holds an incomplete firmware.", 83},
        {"the tool wants more than the file", kBlocks + 1,
         "The instrument asked for more data than the firmware file holds (6 blocks). The update is incomplete.",
         "Stopped after block 6 of at least 7 (85%). The instrument holds an incomplete firmware.", 85},
    };
    for (const Case &c : cases) {
        boxes.Clear();
        ports.clear();
        temp.write(QStringLiteral("tool.gbl"), Firmware(c.toolBlocks, 149));
        Open({}, QStringLiteral("fenwray"), {}, QStringLiteral("tool.gbl"));
        ChooseFirmware();
        QTest::mouseClick(window->SendButton, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([this] { return Ended(); })) << c.name;
        ASSERT_EQ(boxes.Count(), 1u) << c.name;
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("ERROR")) << c.name;
        EXPECT_EQ(boxes.Last().icon, platform::MessageIcon::Error) << c.name;
        EXPECT_EQ(boxes.Last().text, QLatin1String(c.text));
        EXPECT_EQ(window->StatusPanel0->text(), QLatin1String(c.progress));
        EXPECT_EQ(window->ProgressBar->value(), c.percent) << c.name;
        EXPECT_FALSE(window->Image->isVisible()) << c.name;
        EXPECT_TRUE(WaitUntil([this] { return !window->SendButton->isEnabled() && !window->CancelButton->isEnabled(); }));
        window->close();
        window.reset();
    }
}

TEST_F(FenwrayWindow, AToolThatStopsAnsweringOrWhoseLineGoesIsAnErrorThatSaysWhere)
{
    const QString where = QStringLiteral("Error: Waiting for data buffer prompt character '&' after block 3 of 6\n");
    struct Case {
        const char *fault;
        const char *note; // what the bootloader says at the fault
        QString text;     // the box's text up to the reason a line gives
        const char *progress;
    };
    const Case cases[] = {
        {"--silent-at", "silent after block 3",
         where + QStringLiteral("The instrument has stopped answering. The update is incomplete."),
         "No answer after block 3 of 6; the instrument confirmed 2 of 6 blocks (33%). The instrument holds an incomplete firmware."}, // a late answer may still go on
        {"--vanish-at", "line gone after block 3", where + QStringLiteral("The serial line to the instrument was lost ("),
         "Stopped after block 3 of 6 (50%). The instrument holds an incomplete firmware."},
    };
    for (const Case &c : cases) {
        boxes.Clear();
        ports.clear();
        Open({QString::fromLatin1(c.fault), QStringLiteral("block:3")});
        ChooseFirmware();
        QTest::mouseClick(window->SendButton, Qt::LeftButton);
        if (QLatin1String(c.fault) == QLatin1String("--silent-at")) {
            // The bootloader will not answer: the wait runs out now rather than after seconds.
            ASSERT_TRUE(WaitUntil([&] { return Said(c.note) && window->Upload.TimeoutArmed; }));
            ASSERT_TRUE(window->Upload.Timer().isActive());
            window->Upload.TimerTimer();
        }
        ASSERT_TRUE(WaitUntil([this] { return boxes.Count() > 0; })) << c.fault;
        EXPECT_TRUE(WaitUntil([&] { return Said(c.note); })) << c.fault;
        ASSERT_EQ(boxes.Count(), 1u) << c.fault;
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error")) << c.fault;
        EXPECT_EQ(boxes.Last().icon, platform::MessageIcon::Error) << c.fault;
        EXPECT_TRUE(boxes.Last().text.startsWith(c.text)) << boxes.Last().text.toStdString();
        EXPECT_TRUE(boxes.Last().text.endsWith(QStringLiteral("The update is incomplete."))) << c.fault;
        EXPECT_EQ(window->StatusPanel0->text(), QLatin1String(c.progress));
        EXPECT_EQ(window->ProgressBar->value(), QLatin1String(c.fault) == QLatin1String("--silent-at") ? 33 : 50) << c.fault;
        EXPECT_FALSE(window->Image->isVisible()) << c.fault;
        window->close();
        window.reset();
    }
}

// Whatever ends an update before the tool's '*' (an error answer to any
// block, the last one too, or a Cancel), the window shows where it stopped,
// that the instrument holds an incomplete firmware, and never a full bar.
TEST_F(FenwrayWindow, AnUpdateEndedBeforeItsEndShowsWhereItStoppedAndAnIncompleteFirmwareOnX)
{
    struct Case {
        const char *name;
        QStringList boot; // the bootloader's fault
        const char *box;  // the error box, or "" for a Cancel at the hold
        const char *status;
        int percent;
    };
    const auto failAt = [](const char *block, const char *error) {
        return QStringList{QStringLiteral("--fail-at"), QLatin1String(block), QStringLiteral("--fail-with"),
                           QLatin1String(error)};
    };
    const QString incomplete = QStringLiteral(" The instrument holds an incomplete firmware.");
    const Case cases[] = {
        {"'$' to the last block", failAt("6", "$"), "Timeout - no response or incorrect response from instrument.",
         "The instrument refused block 6 of 6 (83%).", 83},
        {"'!' to the last block", failAt("6", "!"), "FLASH write error.", "The instrument refused block 6 of 6 (83%).",
         83},
        {"'_' to the last block", failAt("6", "_"),
         "Checksum error. Firmware may be corrupt and instrument may need to be returned to manufacturer.",
         "The instrument refused block 6 of 6 (83%).", 83},
        {"'$' to the second block", failAt("2", "$"), "Timeout - no response or incorrect response from instrument.",
         "The instrument refused block 2 of 6 (16%).", 16},
        {"Cancel after block 3", {QStringLiteral("--hold-at"), QStringLiteral("block:3")}, "",
         "Cancelled after block 3 of 6 (50%).", 50},
        {"Cancel after the last block", {QStringLiteral("--hold-at"), QStringLiteral("block:6")}, "",
         "Cancelled after block 6 of 6 (99%).", 99},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        boxes.Clear();
        ports.clear();
        Open(c.boot);
        ChooseFirmware();
        ASSERT_TRUE(WaitUntil([this] { return window->SendButton->isEnabled(); }));
        QTest::mouseClick(window->SendButton, Qt::LeftButton);
        if (!*c.box) {
            const QByteArray hold = "holding after block " + c.boot.last().mid(6).toLatin1();
            ASSERT_TRUE(WaitUntil([&] { return Said(hold) && window->CancelButton->isEnabled(); }));
            boxes.Answer(MessageButton::Yes);
            QTest::mouseClick(window->CancelButton, Qt::LeftButton);
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_TRUE(boxes.Last().text.startsWith(QStringLiteral("Are you sure you want to cancel?")));
            ASSERT_TRUE(testing_support::RunQueued());
        } else {
            ASSERT_TRUE(WaitUntil([this] { return Ended(); }));
            ASSERT_EQ(boxes.Count(), 1u);
            EXPECT_EQ(boxes.Last().caption, QStringLiteral("ERROR"));
            EXPECT_EQ(boxes.Last().text, QLatin1String(c.box));
        }
        EXPECT_TRUE(Ended());
        EXPECT_EQ(window->StatusPanel0->text(), QLatin1String(c.status) + incomplete);
        EXPECT_EQ(window->ProgressBar->value(), c.percent);
        EXPECT_FALSE(window->Image->isVisible());
        EXPECT_EQ(boxes.Count(), 1u);
        window->close();
        window.reset();
    }
}

TEST_F(FenwrayWindow, ClosesAfterCompletionWhenAsked)
{
    Open();
    ChooseFirmware();
    window->CloseOnCompletionCheck->setChecked(true);
    QTest::mouseClick(window->SendButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return !window->isVisible(); }));
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("DONE!"));
    EXPECT_FALSE(link->PortOpen); // the port is closed with the window
}

TEST_F(FenwrayWindow, AnotherProgramNameAsksBeforeRunning)
{
    struct Case {
        const char *name;
        MessageButton answer;
        bool runs;
    };
    const Case cases[] = {{"Fenwray", MessageButton::No, false}, {"fenwray-old", MessageButton::Yes, true}};
    for (const Case &c : cases) {
        boxes.Clear();
        ports.clear();
        boxes.Answer(c.answer);
        Open({}, QString::fromLatin1(c.name));
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_EQ(boxes.Last().caption, QStringLiteral("Continue?"));
        EXPECT_EQ(boxes.Last().buttons, (std::vector{MessageButton::Yes, MessageButton::No}));
        EXPECT_EQ(boxes.Last().text, QStringLiteral("You are running a modified (old?) version of the fenwray program "
                                                     "called ")
                                         + QLatin1String(c.name)
                                         + QStringLiteral("\nAre you sure you want to run this version of the program?"));
        EXPECT_TRUE(WaitUntil([&] { return window->isVisible() == c.runs; })) << c.name;
        window->close();
        window.reset();
    }
}

TEST_F(FenwrayWindow, CtrlShiftIShowsTheExpertPanelAndTheDebugWindow)
{
    Open();
    QTest::keyClick(window->InFileNameEdit, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(window->InfoPanel->isVisible());
    EXPECT_TRUE(debug.isVisible());
    EXPECT_EQ(debug.windowTitle(), QStringLiteral("Debug only - Not normally visible to clients"));
    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(window->InfoPanel->isVisible());
    EXPECT_FALSE(debug.isVisible());
    QTest::keyClick(window.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_FALSE(window->InfoPanel->isVisible());
}

// The expert panel takes room of its own: the window grows by it and, hidden
// again, gives it back (on a real X server the window manager's frame too).
TEST_F(FenwrayWindow, TheExpertPanelGivesItsRoomBackOnX)
{
    Open();
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    const QSize start = window->size();
    const QSize framed = testing_support::OnXServer() ? testing_support::XFrame(window.get()).size() : QSize();
    QTest::keyClick(window->InFileNameEdit, Qt::Key_I, both);
    ASSERT_TRUE(WaitUntil([&] { return window->height() > start.height(); }));
    QTest::keyClick(window->InFileNameEdit, Qt::Key_I, both);
    ASSERT_FALSE(window->InfoPanel->isVisible());
    EXPECT_TRUE(WaitUntil([&] { return window->size() == start; }))
        << window->width() << "x" << window->height() << " after, " << start.width() << "x" << start.height()
        << " before";
    if (testing_support::OnXServer()) {
        EXPECT_TRUE(WaitUntil([&] { return testing_support::XFrame(window.get()).size() == framed; }));
    }
}

// The longest status the dialogue shows is read whole, clear of the version,
// at the window's own size. (Run on a real X server at scales 1 and 2.)
TEST_F(FenwrayWindow, TheStatusIsReadableBesideTheVersionOnX)
{
    Open();
    window->ShowProgress(66, QStringLiteral("No answer after block 12 of 12; the instrument confirmed 11 of 12 blocks (91%). The "
                                            "instrument may hold an incomplete firmware."));
    const auto rectOf = [this](const QWidget *w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
    ASSERT_TRUE(WaitUntil([&] {
        return window->StatusPanel0->height() >= window->StatusPanel0->heightForWidth(window->StatusPanel0->width());
    })) << window->StatusPanel0->height() << " for " << window->StatusPanel0->heightForWidth(window->StatusPanel0->width());
    const QRect status = rectOf(window->StatusPanel0);
    const QRect version = rectOf(window->StatusPanel1);
    EXPECT_FALSE(status.intersects(version));
    EXPECT_TRUE(window->rect().contains(status));
    EXPECT_TRUE(window->rect().contains(version));
    EXPECT_GE(version.width(), window->StatusPanel1->sizeHint().width());
}

// Where the upload ended for good (nothing answered the greeting; no end mark
// came after the last block, lost on the line), the window says that Send
// stays off until the program is started again, read whole, and Cancel is off
// too: nothing is left to cancel. The box says only what is known: nothing
// answered the greeting; after the last block no more than the status, that
// the instrument may hold an incomplete firmware. (Run on a real X server at
// scales 1 and 2.)
TEST_F(FenwrayWindow, TheRestartNoteIsReadWholeWhereverTheUploadEndedOnX)
{
    for (const bool endMarkLost : {false, true}) {
        SCOPED_TRACE(endMarkLost ? "end mark lost" : "no greeting");
        boxes.Clear();
        ports.clear();
        std::unique_ptr<SimulatedTool> relay;
        if (endMarkLost) {
            StartBootloader();
            // The relay drops what the bootloader sends after the last block.
            relay = std::make_unique<SimulatedTool>(
                testing_support::RelayOptions(*boot, {QStringLiteral("drop@0x0A#%1+0").arg(kBlocks)}),
                QStringLiteral("relay"));
            ASSERT_FALSE(relay->Path().isEmpty());
            ports.push_back({relay->Path(), false});
            link = std::make_unique<TFormSerial>(nullptr, [this] { return ports; });
            ShowWindow();
        } else {
            Open({QStringLiteral("--silent-at"), QStringLiteral("hello")});
        }
        ChooseFirmware();
        ASSERT_TRUE(WaitUntil([this] { return window->SendButton->isEnabled(); }));
        QTest::mouseClick(window->SendButton, Qt::LeftButton);
        if (endMarkLost)
            ASSERT_TRUE(WaitUntil([this] {
                return Said("complete: 6 blocks verified") && window->Upload.BlocksSent == kBlocks
                    && window->Upload.TimeoutArmed;
            })) << boot->Output().constData();
        else
            ASSERT_TRUE(WaitUntil([this] { return Said("silent at hello") && window->Upload.TimeoutArmed; }));
        window->Upload.TimerTimer(); // the wait runs out now rather than after seconds
        ASSERT_EQ(boxes.Count(), 1u);
        if (endMarkLost) {
            EXPECT_EQ(boxes.Last().text,
                      QStringLiteral("Error: Waiting for bootload complete character '*' after block 6 of 6\nNo end "
                                     "mark came after the last block. The instrument may hold an incomplete "
                                     "firmware."));
            EXPECT_TRUE(window->StatusPanel0->text().endsWith(
                QStringLiteral("The instrument may hold an incomplete firmware.")));
        } else {
            EXPECT_EQ(boxes.Last().text, QStringLiteral("Error: Waiting for bootloader prompt character '|' or "
                                                        "'>'\nThe instrument did not answer."));
        }
        QLabel *note = window->RestartNote;
        ASSERT_TRUE(WaitUntil([&] {
            return note->isVisible() && note->height() >= note->heightForWidth(note->width())
                && window->StatusPanel0->height() >= window->StatusPanel0->heightForWidth(window->StatusPanel0->width());
        })) << note->height() << " for " << note->heightForWidth(note->width());
        EXPECT_FALSE(window->SendButton->isEnabled());
        EXPECT_FALSE(window->CancelButton->isEnabled());
        EXPECT_TRUE(note->text().contains(QStringLiteral("Start the program again")));
        const auto rectOf = [this](const QWidget *w) { return QRect(w->mapTo(window.get(), QPoint(0, 0)), w->size()); };
        const QRect shown = rectOf(note);
        EXPECT_TRUE(window->rect().contains(shown));
        EXPECT_GE(shown.width(), note->minimumSizeHint().width());
        for (const QWidget *other : std::initializer_list<const QWidget *>{
                 window->StatusPanel0, window->CloseOnCompletionCheck, window->StatusPanel1, window->ProgressBar})
            EXPECT_FALSE(shown.intersects(rectOf(other))) << other->metaObject()->className();
        window->close();
        window.reset();
    }
}

// At every scale and screen size the window, with its expert panel too,
// and the debug window stand on the screen's work area with every button
// reachable. (Run on a real X server by the "xserver" tests; elsewhere it skips.)
TEST_F(FenwrayWindow, EveryButtonCanBeReachedOnTheWorkAreaOnX)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    Open();
    EXPECT_TRUE(testing_support::EveryButtonReachable(window.get()));
    const int before = window->height();
    QTest::keyClick(window->InFileNameEdit, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
    ASSERT_TRUE(WaitUntil([&] { return window->InfoPanel->isVisible() && window->height() > before; }));
    EXPECT_TRUE(testing_support::EveryButtonReachable(window.get()));
    ASSERT_TRUE(WaitUntil([&] { return debug.isVisible(); }));
    EXPECT_TRUE(testing_support::EveryButtonReachable(&debug));
}

// Ctrl+Shift+I held down: X repeats the I as releases and presses of one
// server time, and hands some pairs over unmarked when the program takes the
// release before the press has come in. One hold shows the panel once.
// (Run on a real X server by the "xserver" tests; elsewhere it skips.)
TEST_F(FenwrayWindow, CtrlShiftIHeldDownActsOnceOnX)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "the time of X's key events";
    Open();
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    int changes = 0;
    bool shown = window->InfoPanel->isVisible();
    const auto send = [&](QEvent::Type type, ulong time) {
        QKeyEvent key(type, Qt::Key_I, both, 31, 'i', 0, QString(), false);
        key.setTimestamp(time);
        QApplication::sendEvent(window.get(), &key);
        if (window->InfoPanel->isVisible() != shown) {
            shown = !shown;
            ++changes;
        }
    };
    send(QEvent::KeyPress, 1000);
    for (ulong repeat = 1500; repeat <= 1560; repeat += 30) {
        send(QEvent::KeyRelease, repeat);
        send(QEvent::KeyPress, repeat);
    }
    send(QEvent::KeyRelease, 3000);
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(window->InfoPanel->isVisible());
    EXPECT_TRUE(debug.isVisible());
}

// A close during an upload, on a real X server with a window manager (run
// there by the "xserver" tests; elsewhere they skip): the bootloader holds
// its answer to block 20 of 400 until the question shows, so the upload is
// under way when the close comes, whatever the pace.
constexpr int kLongBlocks = 400;
const QString kCancelQuestion = QStringLiteral("Are you sure you want to cancel?");

TEST_F(FenwrayWindow, ACloseDuringTheCancelQuestionAnsweredNoLeavesTheUploadToItsEndOnX)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    testing_support::ProgramServicesOnX services;
    temp.write(QStringLiteral("fw.gbl"), Firmware(kLongBlocks, 149));
    Open({QStringLiteral("--hold-at"), QStringLiteral("block:20")});
    ChooseFirmware();
    bool closeCame = false;
    testing_support::AnswerBoxes answers([&](const QString &text) {
        if (!text.startsWith(kCancelQuestion))
            return QMessageBox::Ok; // "DONE!"
        closeCame = closeCame || testing_support::CloseByWindowManager(window.get());
        boot->Tell({}); // the bootloader goes on; the loader takes its answers after the box
        return QMessageBox::No;
    });
    QTest::mouseClick(window->SendButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return Said("holding after block 20"); }));
    ASSERT_TRUE(WaitUntil([this] { return window->CancelButton->isEnabled(); }));
    QTest::mouseClick(window->CancelButton, Qt::LeftButton);
    EXPECT_TRUE(closeCame);
    ASSERT_TRUE(WaitUntil([this] { return window->Image->isVisible() || !window->isVisible(); }));
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(Said("complete: 400 blocks verified"));
    EXPECT_EQ(answers.texts.filter(kCancelQuestion).size(), 1) << answers.texts.join(QStringLiteral(" | ")).toStdString();
}

TEST_F(FenwrayWindow, ACloseDuringAnUploadAsksAsCancelDoesOnX)
{
    if (!testing_support::OnXServer())
        GTEST_SKIP() << "needs an X server with a window manager";
    testing_support::ProgramServicesOnX services;
    temp.write(QStringLiteral("fw.gbl"), Firmware(kLongBlocks, 149));
    struct Case {
        QMessageBox::StandardButton answer;
        bool uploads; // to the end, the window staying
    };
    for (const Case c : {Case{QMessageBox::No, true}, Case{QMessageBox::Yes, false}}) {
        const std::string name = c.uploads ? "No" : "Yes";
        ports.clear();
        Open({QStringLiteral("--hold-at"), QStringLiteral("block:20")});
        ChooseFirmware();
        testing_support::AnswerBoxes answers([&](const QString &text) {
            if (!text.startsWith(kCancelQuestion))
                return QMessageBox::Ok; // "DONE!"
            boot->Tell({});
            return c.answer;
        });
        QTest::mouseClick(window->SendButton, Qt::LeftButton);
        ASSERT_TRUE(WaitUntil([this] { return Said("holding after block 20"); })) << name;
        EXPECT_TRUE(testing_support::CloseByWindowManager(window.get())) << name;
        ASSERT_EQ(answers.texts.size(), 1u) << name << ": the close did not ask";
        EXPECT_TRUE(answers.texts.first().startsWith(kCancelQuestion)) << name;
        if (c.uploads) {
            ASSERT_TRUE(WaitUntil([this] { return window->Image->isVisible() || !window->isVisible(); }));
            EXPECT_TRUE(window->isVisible());
            EXPECT_TRUE(Said("complete: 400 blocks verified"));
        } else {
            EXPECT_FALSE(window->isVisible());
            EXPECT_TRUE(window->Upload.Stopped);
            EXPECT_EQ(window->Upload.BlocksSent, 20);
            EXPECT_FALSE(link->PortOpen);
        }
        window->close();
        window.reset();
    }
}

TEST_F(FenwrayWindow, ATypedPseudoTerminalPathReachesTheSimulatedBootloader)
{
    // The machine's own port list, as the program has it: the bootloader's
    // pseudo-terminal is not in it and is typed in by the user.
    StartBootloader();
    link = std::make_unique<TFormSerial>();
    ShowWindow();
    boxes.Clear();
    ChooseFirmware();
    QLineEdit *typed = window->COMComboBox->lineEdit();
    ASSERT_NE(typed, nullptr);
    typed->selectAll();
    QTest::keyClicks(typed, boot->Path());
    EXPECT_EQ(window->COMComboBox->currentText(), boot->Path());
    ASSERT_TRUE(WaitUntil([this] { return window->SendButton->isEnabled(); }));
    QTest::mouseClick(window->SendButton, Qt::LeftButton);
    ASSERT_TRUE(WaitUntil([this] { return Ended(); }));
    EXPECT_EQ(link->PortDevice, boot->Path());
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("DONE!"));
    EXPECT_TRUE(Said("complete: 6 blocks verified"));
    EXPECT_EQ(window->StatusPanel0->text(), QStringLiteral("Progress: 6/6 (100%)"));
    // The path stays chosen while it exists: listed again, it is still there.
    platform::ComboChoiceField ports(window->COMComboBox);
    link->SelectPort(ports);
    EXPECT_EQ(window->COMComboBox->currentText(), boot->Path() + QStringLiteral(" (connected)"));
}

TEST_F(FenwrayWindow, ThePortAndTheBuildStampAreShownWhole)
{
    Open({}, QStringLiteral("fenwray"), {QStringLiteral("/dev/ttyUSB0")});
    // The longest item and the build stamp fit their boxes.
    const QFontMetrics metrics(window->COMComboBox->font());
    int longest = 0;
    for (int i = 0; i < window->COMComboBox->count(); ++i)
        longest = std::max(longest, metrics.horizontalAdvance(window->COMComboBox->itemText(i)));
    const auto field = [this] {
        QStyleOptionComboBox option;
        option.initFrom(window->COMComboBox);
        option.editable = window->COMComboBox->isEditable();
        return window->COMComboBox->style()
            ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, window->COMComboBox)
            .width();
    };
    ASSERT_TRUE(WaitUntil([&] { return field() >= longest; })) << field() << " < " << longest;
    const QLabel *stamp = window->StatusPanel1;
    ASSERT_TRUE(stamp->text().endsWith(QLatin1Char(']')));
    EXPECT_GE(stamp->contentsRect().width(), stamp->fontMetrics().horizontalAdvance(stamp->text()));
    EXPECT_TRUE(stamp->isVisible());
}

} // namespace
