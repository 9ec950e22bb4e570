// The field program's windows as the field engineer works them, on the
// offscreen platform: keys and clicks as real events, the keypad clicked
// through the window system (where a modal form blocks what it may not
// reach), the terminal and the receive indicator on a pseudo-terminal whose
// other end the test reads and writes.
#include "corvell/ui/fAbout.h"
#include "corvell/ui/fCollar.h"
#include "corvell/ui/fKeypad.h"
#include "corvell/ui/fMain.h"
#include "corvell/ui/fMainHandOver.h"
#include "corvell/ui/fMainSurvey.h"
#include "corvell/ui/fProgress.h"
#include "corvell/ui/fSetup.h"
#include "corvell/ui/fSight.h"
#include "corvell/ui/fStart.h"
#include "corvell/ui/fTerminal.h"
#include "lib/common/Dialogs.h"
#include "platform/InstanceChannel.h"
#include "platform/ScriptedMessageService.h"
#include "lib/common/Utils.h"
#include "lib/common/ui/Logo.h"
#include "platform/ui/ComSignal.h"
#include "platform/ui/HelpViewer.h"
#include "tests/corvell/CorvellProgram.h"
#include "tests/support/TempDir.h"
#include "tests/support/Waits.h"
#include "PtyPeer.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QRadioButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QtEndian>
#include <functional>
#include <cerrno>
#include <cstring>
#include <gtest/gtest.h>

using corvell_test::Program;
using testing_support::ShowAnswerer;
using testing_support::TempDir;

namespace {

bool WaitFor(const std::function<bool()> &done) { return testing_support::WaitUntil(done); }

// A click as the window system delivers it: to the window at the widget's
// place, so that a window blocked by a modal one does not get it.
void ClickThroughWindow(QWidget *widget)
{
    QWidget *window = widget->window();
    QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, widget->mapTo(window, widget->rect().center()));
}

// The keypad, shown by the window's keyboard button; null when it did not show.
TKeyPadForm *ShowKeypad(TCorvellMainForm &window)
{
    QTest::mouseClick(window.KeyboardButton, Qt::LeftButton);
    TKeyPadForm *keypad = window.SurveyActions->KeypadForm;
    return keypad->isVisible() ? keypad : nullptr;
}

// Gives `edit` the focus by a click and selects its text, as an operator
// about to replace it does: true once the keypad types into it (the box has
// the focus once its window is the active one).
bool ClickAndSelectAll(TCorvellMainForm &window, QLineEdit *edit)
{
    QTest::mouseClick(edit, Qt::LeftButton);
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    return WaitFor([&] { return window.SurveyActions->KeypadHost.CurrentEdit == edit; });
}

// Opens the setup form by the window's Options action; `work` works it and
// closes it.
void WorkSetupForm(TCorvellMainForm &window, const std::function<void(TSetupForm *)> &work)
{
    ShowAnswerer<TSetupForm> answer(work);
    window.ActionSetup->trigger();
}

struct ShownProgram {
    ShownProgram() : program(root)
    {
        shown = program.Show();
        program.window->activateWindow();
        shown = shown && QTest::qWaitForWindowActive(program.window.get(), testing_support::kGuardMs);
        boxes.Clear();
    }
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program;
    bool shown = false;
};

} // namespace

// The survey panel's two buttons keep their captions whatever their actions
// do (the actions themselves have none).
TEST(CorvellOperator, RecordAndPauseKeepTheirCaptions)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    for (const bool running : {true, false, true}) {
        w.Survey.SurveyRunning = running;
        w.Survey.RecordedShotCount = 1;
        w.vUpdateActions();
        EXPECT_EQ(w.SurveyActions->RecordButton->text(), QStringLiteral("Record")) << running;
        EXPECT_EQ(w.SurveyActions->PauseButton->text(), QStringLiteral("Pause")) << running;
    }
    w.Survey = TSurveyState{};
    EXPECT_TRUE(p.program.Close());
}

// The setup form's ways out: Esc is its Cancel button and puts the units back;
// OK keeps them; the title bar's close keeps and applies nothing.
TEST(CorvellOperator, TheSetupFormsEscapeIsItsCancel)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    TSetupForm &setup = *p.program.setup;
    const struct {
        const char *name;
        std::function<void(TSetupForm *)> leave;
        const char *unitAfter, *appliedAfter;
    } cases[] = {
        {"Esc", [](TSetupForm *form) { QTest::keyClick(form->DepthUnitCombo, Qt::Key_Escape); }, "m", "m"},
        {"Cancel", [](TSetupForm *form) { QTest::mouseClick(form->CancelButton, Qt::LeftButton); }, "m", "m"},
        {"title bar", [](TSetupForm *form) { form->close(); }, "ft", "m"},
        {"OK", [](TSetupForm *form) { QTest::mouseClick(form->OKButton, Qt::LeftButton); }, "ft", "ft"},
    };
    for (const auto &c : cases) {
        setup.DepthUnitCombo->setCurrentIndex(0);
        QString chosen;
        WorkSetupForm(w, [&](TSetupForm *form) {
            form->Pages->setCurrentWidget(form->UnitsSetupSheet);
            form->DepthUnitCombo->setFocus();
            QTest::keyClick(form->DepthUnitCombo, Qt::Key_Down);
            chosen = form->DepthUnitCombo->currentText();
            c.leave(form);
        });
        EXPECT_EQ(chosen, QStringLiteral("ft")) << c.name;
        EXPECT_FALSE(setup.isVisible()) << c.name;
        EXPECT_EQ(setup.DepthUnitCombo->currentText(), QLatin1String(c.unitAfter)) << c.name;
        EXPECT_EQ(w.DepthUnitText, QLatin1String(c.appliedAfter)) << c.name;
    }
    setup.DepthUnitCombo->setCurrentIndex(0);
    EXPECT_TRUE(p.program.Close());
}

// Ctrl+Shift+I shows the expert options wherever the focus is in the form:
// the form sees the keys before its controls.
TEST(CorvellOperator, ExpertOptionsShowWhereverTheFocusIs)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TSetupForm &setup = *p.program.setup;
    const struct {
        const char *name;
        QWidget *TSetupForm::*page;
        std::function<QWidget *(TSetupForm *)> focus;
    } cases[] = {
        {"threshold box", &TSetupForm::MiscSetupSheet, [](TSetupForm *f) { return f->LowMemoryWarningThresholdEdit; }},
        {"typed port", &TSetupForm::CommSetupSheet, [](TSetupForm *f) { return f->ComPortCombo; }},
        {"OK button", &TSetupForm::MiscSetupSheet, [](TSetupForm *f) { return f->OKButton; }},
    };
    for (const auto &c : cases) {
        for (QWidget *expert : std::initializer_list<QWidget *>{setup.CheckBoxAutomatic, setup.ComboBoxSamplingRate})
            expert->hide();
        bool shown = false;
        WorkSetupForm(*p.program.window, [&](TSetupForm *form) {
            form->Pages->setCurrentWidget(form->*c.page);
            QWidget *target = c.focus(form);
            target->setFocus();
            // The form is the active window once the window system has made it so.
            const auto focused = [target] {
                QWidget *focus = QApplication::focusWidget();
                return focus && (focus == target || target->isAncestorOf(focus));
            };
            EXPECT_TRUE(WaitFor(focused)) << c.name;
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
            shown = !form->CheckBoxAutomatic->isHidden() && !form->ComboBoxSamplingRate->isHidden();
            QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        });
        EXPECT_TRUE(shown) << c.name;
    }
    EXPECT_TRUE(p.program.Close());
}

// The automatic shots' interval: a whole number of seconds from 1 on; anything
// else (0 would fire without pause) is taken as the default 60 s.
TEST(CorvellOperator, AutomaticShotsRunOnlyAtAnIntervalOfWholeSeconds)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    const struct {
        const char *typed, *kept;
        int intervalMs;
    } cases[] = {
        {"5", "5", 5000}, {"0", "60", 60000}, {"-5", "60", 60000}, {"abc", "60", 60000}, {"99999999", "60", 60000},
    };
    for (const auto &c : cases) {
        int interval = -1;
        bool active = false, stopped = false;
        QString kept;
        WorkSetupForm(w, [&](TSetupForm *form) {
            QTest::keyClick(form, Qt::Key_I, Qt::ControlModifier | Qt::ShiftModifier);
            form->Pages->setCurrentWidget(form->MiscSetupSheet);
            form->EditAutomaticInterval->setFocus();
            form->EditAutomaticInterval->selectAll();
            QTest::keyClicks(form->EditAutomaticInterval, QLatin1String(c.typed));
            QTest::mouseClick(form->CheckBoxAutomatic, Qt::LeftButton);
            interval = w.TimerInterval->interval();
            active = w.TimerInterval->isActive();
            kept = form->EditAutomaticInterval->text();
            QTest::mouseClick(form->CheckBoxAutomatic, Qt::LeftButton);
            stopped = !w.TimerInterval->isActive();
            QTest::mouseClick(form->OKButton, Qt::LeftButton);
        });
        EXPECT_EQ(interval, c.intervalMs) << c.typed;
        EXPECT_TRUE(active) << c.typed;
        EXPECT_EQ(kept, QLatin1String(c.kept)) << c.typed;
        EXPECT_TRUE(stopped) << c.typed;
    }
    EXPECT_TRUE(p.program.Close());
}

// The keypad types into the edit box that has the focus, also in the setup
// and collar forms while they are shown modally; once the focus has left a
// box for another control, the keypad no longer types into it.
TEST(CorvellOperator, TheKeypadTypesIntoTheBoxWithTheFocusInEveryForm)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    TKeyPadForm *keypad = ShowKeypad(w);
    ASSERT_TRUE(keypad);
    const auto typeSeven = [&w, keypad](QLineEdit *edit) {
        EXPECT_TRUE(ClickAndSelectAll(w, edit));
        ClickThroughWindow(keypad->Calc[7]);
        ClickThroughWindow(keypad->Calc[2]);
        return edit->text();
    };

    QString threshold;
    WorkSetupForm(w, [&](TSetupForm *form) {
        form->Pages->setCurrentWidget(form->MiscSetupSheet);
        threshold = typeSeven(form->LowMemoryWarningThresholdEdit);
        QTest::mouseClick(form->OKButton, Qt::LeftButton);
    });
    EXPECT_EQ(threshold, QStringLiteral("72"));

    QString northing;
    w.Survey.SurveyRunning = true; // Location is for a running survey
    w.vUpdateActions();
    {
        ShowAnswerer<TCollarForm> answer([&](TCollarForm *form) {
            northing = typeSeven(form->NorthEdit);
            QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        });
        w.ActionCollar->trigger();
    }
    EXPECT_EQ(northing, QStringLiteral("72"));
    w.Survey = TSurveyState{};
    w.vUpdateActions();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w, testing_support::kGuardMs));

    // Back in the main window: the depth box, then the focus leaves it.
    EXPECT_EQ(typeSeven(w.DepthEntryEdit), QStringLiteral("72"));
    QTest::mouseClick(w.SerialNoEdit, Qt::LeftButton);
    ClickThroughWindow(keypad->Calc[5]);
    EXPECT_EQ(w.DepthEntryEdit->text(), QStringLiteral("72"));
    EXPECT_EQ(w.SerialNoEdit->text(), QString());
    EXPECT_TRUE(p.program.Close());
}

// The terminal: one keystroke, one control code (a code is a command to the
// tool), whether Ctrl comes up after its letter or before it; no typed
// character after a control code is lost. Ctrl with a function key or a
// keypad digit sends the codes of the Windows key numbers 97 to 122.
TEST(CorvellOperator, TheTerminalSendsEveryControlCodeAndEveryCharacter)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    testing_support::PtyPeer peer;
    p.program.serial->PortDevice = peer.device();
    p.program.serial->BaudRate = 9600;
    w.ActionTerminal->trigger();
    ASSERT_TRUE(p.program.terminal->isVisible());
    QPlainTextEdit *memo = p.program.terminal->TerminalMemo;
    const Qt::KeyboardModifiers ctrl = Qt::ControlModifier | Qt::ShiftModifier;
    const struct {
        const char *name;
        std::function<void()> keys;
        QByteArray sent;
    } cases[] = {
        {"Ctrl held to the end",
         [&] {
             QTest::keyPress(memo, Qt::Key_E, ctrl);
             QTest::keyRelease(memo, Qt::Key_E, ctrl);
             QTest::keyClick(memo, 'x');
         },
         "\x05x"},
        {"Ctrl released first",
         [&] {
             QTest::keyPress(memo, Qt::Key_E, ctrl);
             QTest::keyRelease(memo, Qt::Key_Control, Qt::ShiftModifier);
             QTest::keyRelease(memo, Qt::Key_Shift, Qt::NoModifier);
             QTest::keyRelease(memo, Qt::Key_E, Qt::NoModifier);
             QTest::keyClick(memo, '!');
         },
         "\x05!"},
        {"Ctrl with F1", [&] { QTest::keyClick(memo, Qt::Key_F1, Qt::ControlModifier); }, "\x10"},
        {"Ctrl with keypad 3",
         [&] { QTest::keyClick(memo, Qt::Key_3, Qt::ControlModifier | Qt::KeypadModifier); }, "\x03"},
    };
    for (const auto &c : cases) {
        const qsizetype before = peer.received().size();
        c.keys();
        QTest::keyClick(memo, '~'); // the end of the case on the line
        ASSERT_TRUE(WaitFor([&] { return peer.received().indexOf('~', before) >= 0; })) << c.name;
        EXPECT_EQ(peer.received().mid(before), c.sent + '~') << c.name;
    }
    p.program.terminal->close();
    EXPECT_TRUE(p.program.Close());
}

// The download progress window: its status text shows whole, and during a
// fast download its counter is shown at most once per animation tick (and
// at once for the first record), the full count by the next tick.
TEST(CorvellOperator, TheProgressWindowShowsItsTextWholeAndCountsWithoutRedrawingEachRecord)
{
    QWidget owner;
    QPointer<TProgressForm> form = new TProgressForm(&owner);
    const QString text = QStringLiteral("Each record represents 0.1s survey time.");
    form->SetStatusText(text);
    form->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(form, testing_support::kGuardMs));
    EXPECT_GE(form->StatusBar->width(), form->StatusBar->fontMetrics().horizontalAdvance(text) + 8);

    int ticks = 0;
    QObject::connect(form->ProgressTimer, &QTimer::timeout, form, [&] { ++ticks; });
    int shown = 0;
    QString last = form->RecordCount->text();
    for (int i = 0; i < 1000; ++i) {
        form->CountRecord();
        if (form->RecordCount->text() != last) {
            ++shown;
            last = form->RecordCount->text();
        }
    }
    EXPECT_LE(shown, 1 + ticks);
    form->ProgressTimerTimer();
    EXPECT_EQ(form->RecordCount->text(), QStringLiteral("1000"));
    form->Finish();
    EXPECT_TRUE(WaitFor([&] { return form.isNull(); }));
}

// The port in use goes away while it is open (an adapter pulled, the tool's
// line gone): it is closed and none is selected, the operator is told to
// choose one again, and the terminal on it closes. Another program may tell
// the same, or a failed port, by message.
TEST(CorvellOperator, APortRemovedWhileOpenIsClosedAndReported)
{
    testing_support::PtyPeer peer;
    const QString device = peer.device();
    bool present = true;
    TempDir root;
    platform::ScriptedMessageService boxes;
    Program program(root, [&] {
        std::vector<platform::SerialPortEntry> ports;
        if (present)
            ports.push_back({device, false});
        return ports;
    });
    ASSERT_TRUE(program.Show());
    TCorvellMainForm &w = *program.window;
    program.serial->PortDevice = device;
    program.serial->BaudRate = 9600;
    w.ActionTerminal->trigger();
    ASSERT_TRUE(program.terminal->isVisible());
    ASSERT_TRUE(program.serial->PortOpen);

    const QString removed = QStringLiteral("Active and/or open COM port removed! Do not attempt communication with "
                                           "instrument until you have run Options Setup - ");
    boxes.Clear();
    present = false;
    program.serial->Watcher().Poll();
    EXPECT_FALSE(program.serial->PortOpen);
    EXPECT_TRUE(program.serial->PortDevice.isEmpty());
    EXPECT_FALSE(program.terminal->isVisible());
    // One event, one box: the link's notices and the window's error together.
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.split(QLatin1Char('\n')).contains(removed)) << boxes.Last().text.toStdString();
    EXPECT_EQ(boxes.Last().icon, platform::MessageIcon::Error);

    w.ListenForMessages();
    const auto send = [](uint32_t message, uint32_t wParam, uint32_t lParam) {
        QByteArray data(8, '\0');
        qToLittleEndian(wParam, data.data());
        qToLittleEndian(lParam, data.data() + 4);
        return platform::InstanceChannel::Send(CorvellWindowClassName(), {message, data});
    };
    const QString ioError = QString::fromLocal8Bit(std::strerror(EIO));
    const struct {
        uint32_t message, wParam;
        QString text;
    } messages[] = {
        {kPortRemovedMessage, 0, removed + ioError},
        {kPortErrorMessage, 'E',
         QStringLiteral("Error on COM port! (E:%1 - %2) Do not attempt communication with instrument until you have "
                        "run Options|Setup")
             .arg(EIO)
             .arg(ioError)},
    };
    for (const auto &m : messages) {
        boxes.Clear();
        ASSERT_TRUE(send(m.message, m.wParam, EIO));
        ASSERT_TRUE(WaitFor([&] { return boxes.Count() > 0; }));
        EXPECT_EQ(boxes.Last().text, m.text);
    }
    EXPECT_TRUE(program.Close());
}

// The top bar: the edit, survey and tool commands as tool buttons of their
// actions (a click runs the action) and the hidden debug bar. The receive
// lamp lights as characters arrive and goes dark after them.
TEST(CorvellOperator, TheToolBarsRunTheirActionsAndTheLampShowsWhatArrives)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    EXPECT_EQ(w.ToolBar3->actions(), (QList<QAction *>{w.EditCopyAction, w.EditCutAction, w.EditPasteAction}));
    EXPECT_EQ(w.ToolBar2->actions(), (QList<QAction *>{w.ActionSetup, w.ActionStart, w.ActionCollar, w.ActionReference,
                                                       w.ActionNewHole, w.ActionDownload}));
    EXPECT_EQ(w.ToolBar1->actions(), (QList<QAction *>{w.ActionClearMemory, w.ActionEditDepth, w.ActionSetToolface}));
    EXPECT_TRUE(w.ToolBar2->isVisibleTo(&w));
    EXPECT_FALSE(w.ToolBarDebug->isVisibleTo(&w));
    bool opened = false;
    {
        ShowAnswerer<TSetupForm> answer([&](TSetupForm *form) {
            opened = true;
            QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        });
        QTest::mouseClick(w.ToolBar2->widgetForAction(w.ActionSetup), Qt::LeftButton);
    }
    EXPECT_TRUE(opened);

    testing_support::PtyPeer peer;
    p.program.serial->PortDevice = peer.device();
    p.program.serial->BaudRate = 9600;
    w.ActionTerminal->trigger();
    ASSERT_TRUE(p.program.serial->PortOpen);
    EXPECT_FALSE(w.ComSignal->Lit());
    int lit = 0;
    QObject::connect(p.program.serial.get(), &TFormSerial::CharactersReceived, &w,
                     [&] { lit += w.ComSignal->Lit() ? 1 : 0; });
    peer.Send(">");
    ASSERT_TRUE(WaitFor([&] { return lit > 0; }));
    EXPECT_TRUE(WaitFor([&] { return !w.ComSignal->Lit(); }));
    p.program.terminal->close();
    EXPECT_TRUE(p.program.Close());
}

// The maker's logo shows in the main window and the about form; the setup
// form's Reset button brings back every message the operator chose not to see.
TEST(CorvellOperator, TheLogoShowsAndTheResetButtonBringsBackEveryMessage)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    // The maker's logo, the one every program shows.
    const QImage logo = LogoPicture(QStringLiteral("LOGO_216X70")).toImage();
    ASSERT_FALSE(logo.isNull());
    EXPECT_EQ(w.MainLogo->pixmap().toImage(), logo);
    QImage aboutLogo;
    {
        ShowAnswerer<TAboutForm> answer([&](TAboutForm *form) {
            aboutLogo = form->AboutLogo->pixmap().toImage();
            form->close();
        });
        w.HelpAboutItem->trigger();
    }
    EXPECT_EQ(aboutLogo, logo);

    ASSERT_TRUE(w.CommonIni);
    ASSERT_TRUE(w.CommonIni->WriteBool(QStringLiteral("DialogDisplay"), QStringLiteral("MultipleShotsSameDepth"), false));
    WorkSetupForm(w, [&](TSetupForm *form) {
        form->Pages->setCurrentWidget(form->MiscSetupSheet);
        QTest::mouseClick(form->ResetMessages, Qt::LeftButton);
        QTest::mouseClick(form->OKButton, Qt::LeftButton);
    });
    EXPECT_FALSE(w.CommonIni->SectionExists(QStringLiteral("DialogDisplay")));
    ASSERT_GE(p.boxes.Count(), 1u);
    EXPECT_EQ(p.boxes.Last().text, QStringLiteral("All questions, confirmations, and information dialogs will be displayed."));
    EXPECT_TRUE(p.program.Close());
}

// F1 opens the help file at the topic of the control with the focus, of its
// action, or of the form around it; elsewhere, and from Help, Contents, at
// its contents.
TEST(CorvellOperator, F1OpensTheTopicOfTheControlOrItsForm)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    std::vector<std::pair<QString, int>> shown;
    platform::ScopedHelpViewer viewer([&](const QString &file, int context) {
        shown.emplace_back(file, context);
        return true;
    });
    const QString file = TempFilesPath + QStringLiteral("Vortrel.chm");
    const auto f1 = [&](QWidget *control) {
        shown.clear();
        QTest::keyClick(control, Qt::Key_F1);
        return shown.size() == 1 && shown.front().first == file ? shown.front().second : -1;
    };
    EXPECT_EQ(f1(w.DepthEntryEdit), 400);
    EXPECT_EQ(f1(w.findChild<QPushButton *>(QStringLiteral("DownloadButton"))), 380);
    EXPECT_EQ(f1(w.SurveyActions->RecordButton), 430);
    EXPECT_EQ(f1(w.ToolBar1->widgetForAction(w.ActionClearMemory)), 460);
    EXPECT_EQ(f1(w.SerialNoEdit), platform::kHelpContents);
    int inSetup = -1;
    WorkSetupForm(w, [&](TSetupForm *form) {
        form->Pages->setCurrentWidget(form->MiscSetupSheet);
        inSetup = f1(form->LowMemoryWarningThresholdEdit);
        QTest::mouseClick(form->CancelButton, Qt::LeftButton);
    });
    EXPECT_EQ(inSetup, 1000);
    shown.clear();
    w.HelpContentsItem->trigger();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.front().second, platform::kHelpContents);
    EXPECT_TRUE(p.program.Close());
}

// The top bar at the window's default size and at the smallest size it
// allows: every button of the three tool bars shows whole inside its bar,
// every bar inside the window, and no bar needs its overflow menu.
TEST(CorvellOperator, EveryToolBarButtonShowsWholeAtTheDefaultAndTheSmallestSize)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    const auto expectWhole = [&w](const char *size) {
        for (QToolBar *bar : {w.ControlBar1, w.ToolBar3, w.ToolBar2, w.ToolBar1}) {
            const std::string where = std::string(size) + " " + bar->objectName().toStdString();
            EXPECT_TRUE(w.rect().contains(QRect(bar->mapTo(&w, QPoint(0, 0)), bar->size()))) << where;
            for (const QToolButton *more : bar->findChildren<QToolButton *>(QStringLiteral("qt_toolbar_ext_button")))
                EXPECT_FALSE(more->isVisible()) << where;
            if (bar == w.ControlBar1)
                continue;
            EXPECT_TRUE(QRect(QPoint(0, 0), bar->parentWidget()->size())
                            .contains(QRect(bar->mapTo(bar->parentWidget(), QPoint(0, 0)), bar->size())))
                << where;
            for (QAction *action : bar->actions()) {
                const QWidget *button = bar->widgetForAction(action);
                ASSERT_NE(button, nullptr) << where;
                const std::string name = where + " " + action->objectName().toStdString();
                EXPECT_TRUE(button->isVisible()) << name;
                EXPECT_TRUE(bar->rect().contains(button->geometry())) << name;
                EXPECT_GE(button->width(), button->sizeHint().width()) << name;
            }
        }
    };
    expectWhole("default");
    w.resize(1, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(w.size(), w.minimumSize());
    expectWhole("smallest");
    EXPECT_TRUE(p.program.Close());
}

// The window's shortcuts win over the depth and increment boxes' own editing
// keys: from either box each shortcut reaches its action (held there, so the
// test runs none of them) and leaves the box as it was; the shortcut of a
// disabled action (Stop & Download outside a survey) does nothing at all.
// Ctrl+U from the depth box then really opens the survey start form.
TEST(CorvellOperator, TheWindowsShortcutsRunFromTheDepthAndIncrementBoxes)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    QApplication::clipboard()->setText(QStringLiteral("77"));

    // Holds back the shortcut events the actions get, noting them.
    struct HeldShortcuts : QObject {
        std::vector<QAction *> reached;
        bool eventFilter(QObject *watched, QEvent *event) override
        {
            auto *action = qobject_cast<QAction *>(watched);
            if (!action || event->type() != QEvent::Shortcut)
                return false;
            reached.push_back(action);
            return true;
        }
    } held;
    qApp->installEventFilter(&held);
    const std::pair<Qt::Key, QAction *> shortcuts[] = {
        {Qt::Key_O, w.ActionSetup},       {Qt::Key_C, w.EditCopyAction},      {Qt::Key_X, w.EditCutAction},
        {Qt::Key_V, w.EditPasteAction},   {Qt::Key_A, w.EditSelectAllAction}, {Qt::Key_D, w.ActionDownload},
        {Qt::Key_M, w.ActionClearMemory}, {Qt::Key_E, w.ActionEditDepth},     {Qt::Key_T, w.ActionTerminal},
        {Qt::Key_G, w.ActionDownloadAgain}, {Qt::Key_S, w.ActionSetToolface}, {Qt::Key_U, w.ActionStart},
    };
    for (QLineEdit *box : {w.DepthEntryEdit, w.IncrementEdit}) {
        for (const auto &[key, action] : shortcuts) {
            const std::string where =
                box->objectName().toStdString() + " Ctrl+" + QKeySequence(key).toString().toStdString();
            box->setFocus();
            box->setText(QStringLiteral("123.5"));
            box->setSelection(1, 2);
            w.vUpdateActions();
            EXPECT_EQ(action->isEnabled(), action != w.ActionDownload) << where;
            held.reached.clear();
            QTest::keyClick(w.windowHandle(), key, Qt::ControlModifier);
            EXPECT_EQ(held.reached, action->isEnabled() ? std::vector<QAction *>{action} : std::vector<QAction *>{})
                << where;
            EXPECT_EQ(box->text(), QStringLiteral("123.5")) << where;
            EXPECT_EQ(box->selectionStart(), 1) << where;
            EXPECT_EQ(box->selectedText(), QStringLiteral("23")) << where;
        }
    }
    qApp->removeEventFilter(&held);

    int starts = 0;
    {
        ShowAnswerer<TStartForm> cancel([&starts](TStartForm *form) {
            ++starts;
            QTest::mouseClick(form->CancelButton, Qt::LeftButton);
        });
        w.DepthEntryEdit->setFocus();
        w.vUpdateActions();
        QTest::keyClick(w.windowHandle(), Qt::Key_U, Qt::ControlModifier);
    }
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(w.DepthEntryEdit->text(), QStringLiteral("123.5"));
    EXPECT_TRUE(p.program.Close());
}

// The keys look as they act: during a reading (and an exchange with the
// tool) the depth box takes nothing, and the keypad shows its keys
// disabled; so is the serial number box (its Up and Down arrows move the
// depth).
TEST(CorvellOperator, WhatAReadingMakesInertShowsDisabled)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    TKeyPadForm *keypad = ShowKeypad(w);
    ASSERT_TRUE(keypad);
    ASSERT_TRUE(ClickAndSelectAll(w, w.DepthEntryEdit));
    QTest::keyClicks(w.DepthEntryEdit, QStringLiteral("20"));
    QTest::mouseClick(w.SerialNoEdit, Qt::LeftButton);
    const std::vector<QPushButton *> keys{keypad->Calc[0], keypad->Calc[7], keypad->CalcDecimal,
                                          keypad->CalcChangeSign, keypad->EraseBtn};
    const struct {
        const char *what;
        bool reading;
        bool exchange;
    } cases[] = {{"a reading", true, false}, {"an exchange", false, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        w.SurveyActions->KeypadHost.CurrentEdit = w.DepthEntryEdit;
        w.vUpdateActions();
        for (QPushButton *key : keys)
            EXPECT_TRUE(key->isEnabled());
        EXPECT_TRUE(w.SerialNoEdit->isEnabled());
        w.Survey.RecordInProgress = c.reading;
        w.CommBusy = c.exchange;
        w.vUpdateActions();
        EXPECT_FALSE(w.DepthEntryEdit->isEnabled());
        for (QPushButton *key : keys)
            EXPECT_FALSE(key->isEnabled());
        EXPECT_FALSE(w.SerialNoEdit->isEnabled());
        ClickThroughWindow(keypad->Calc[7]);
        EXPECT_EQ(w.DepthEntryEdit->text(), QStringLiteral("20"));
        w.Survey.RecordInProgress = false;
        w.CommBusy = false;
    }
    w.vUpdateActions();
    EXPECT_TRUE(w.SerialNoEdit->isEnabled());
    EXPECT_TRUE(p.program.Close());
}

namespace {

const QString kStopToClose = QStringLiteral("The program is still exchanging data with the tool.");

// The program's log as it stands.
QByteArray LogNow()
{
    QFile log(LogFilePath);
    return log.open(QIODevice::ReadOnly) ? log.readAll() : QByteArray();
}

// The commands that log lines name as sent ("; Command: " and its bytes)
// in `log`.
QStringList CommandsLogged(const QByteArray &log)
{
    QStringList commands;
    static const QRegularExpression sent(QStringLiteral("; Command: (\\S.*) \\(delay"));
    for (const QString &line : QString::fromUtf8(log).split(QLatin1Char('\n')))
        if (const QRegularExpressionMatch match = sent.match(line); match.hasMatch())
            commands << match.captured(1);
    return commands;
}

// A tool on a pseudo-terminal that answers nothing at first: the program's
// close (or a form's) comes while it waits for the first answer to `command`.
struct StalledTool {
    explicit StalledTool(TFormSerial &serial)
    {
        serial.PortDevice = peer.device();
        serial.BaudRate = 9600;
    }
    // Bytes of `byte` the tool heard.
    qsizetype Heard(char byte) const { return peer.received().count(byte); }
    testing_support::PtyPeer peer;
};

// The stop question watched on the program's boxes: what `tool` had heard
// when it was asked, and what was said after it: its boxes, and the
// commands the log names as sent, none of which went to the tool.
struct AfterTheStop {
    // `alsoOnShow` sees every box too (a test's own step on one of them).
    AfterTheStop(platform::ScriptedMessageService &boxes, const StalledTool &tool,
                 std::function<void(const platform::MessageRequest &)> alsoOnShow = {})
    {
        boxes.OnShow = [this, &tool, alsoOnShow](const platform::MessageRequest &box) {
            if (box.text.startsWith(kStopToClose)) {
                heardAtQuestion = tool.peer.received().size();
                logAtQuestion = LogNow().size();
            }
            if (alsoOnShow)
                alsoOnShow(box);
        };
    }
    AfterTheStop(const AfterTheStop &) = delete;
    AfterTheStop &operator=(const AfterTheStop &) = delete;
    QStringList Commands() const { return CommandsLogged(LogNow().mid(logAtQuestion)); }
    // What the log says of the port after the question: reopens, rate
    // changes and waits that ran into their time-out.
    QStringList PortWork() const
    {
        static const QRegularExpression work(
            QStringLiteral("Enter open serial port|Changing baud rate|Timeout in WaitForChar"));
        QStringList lines;
        for (const QString &line : QString::fromUtf8(LogNow().mid(logAtQuestion)).split(QLatin1Char('\n')))
            if (work.match(line).hasMatch())
                lines << line;
        return lines;
    }
    static QStringList BoxesAfter(const std::vector<platform::MessageRequest> &boxes)
    {
        QStringList after;
        bool asked = false;
        for (const platform::MessageRequest &box : boxes) {
            if (asked)
                after << box.text;
            asked = asked || box.text.startsWith(kStopToClose);
        }
        return after;
    }
    qsizetype heardAtQuestion = -1; // the bytes the tool had heard when asked (-1: not asked)
    qsizetype logAtQuestion = -1;
};

} // namespace

// A close of the program while Clear Memory waits for the tool, answered
// Yes: the exchange ends and not one more byte goes to the tool (no second
// Clear Memory command); the program closes.
TEST(CorvellOperator, AfterYesToStopAnExchangeNothingMoreGoesToTheTool)
{
    ShownProgram p;
    ASSERT_TRUE(p.shown);
    TCorvellMainForm &w = *p.program.window;
    StalledTool tool(*p.program.serial);
    AfterTheStop after(p.boxes, tool);
    bool closeAsked = false;
    tool.peer.OnReceived([&](const QByteArray &piece) {
        if (piece.contains('!'))
            tool.peer.Send(">");
        if (piece.contains('\x03') && !closeAsked) {
            closeAsked = true;
            QTimer::singleShot(0, &w, [&w] { w.vOnCloseRequest(); });
        }
    });
    p.boxes.Answer(platform::MessageButton::Yes); // clear the memory
    p.boxes.Answer(platform::MessageButton::Yes); // stop the exchange and close
    w.vUpdateActions();
    w.ActionClearMemory->trigger();
    ASSERT_TRUE(WaitFor([&] { return !w.isVisible(); }));
    QCoreApplication::processEvents(); // what the line still holds
    ASSERT_GE(after.heardAtQuestion, 0);
    EXPECT_EQ(tool.peer.received().size(), after.heardAtQuestion) << tool.peer.received().toHex().toStdString();
    EXPECT_EQ(tool.Heard('\x03'), 1);
    // The operator who stopped it is told nothing more; the log names nothing as sent.
    EXPECT_EQ(AfterTheStop::BoxesAfter(p.boxes.Shown()).join(QStringLiteral(" | ")).toStdString(), "");
    EXPECT_EQ(after.Commands().join(QStringLiteral(" | ")).toStdString(), "");
}

// A close of System Setup while its communication check waits for the tool
// asks as the program's close does: No keeps the form and the check, which
// ends as the tool answers; Yes stops the check (nothing more goes to the
// tool, no box of the check follows) and the form closes.
TEST(CorvellOperator, AFormsCloseDuringItsExchangeAsksFirst)
{
    for (const bool stop : {false, true}) {
        SCOPED_TRACE(stop ? "Yes" : "No");
        ShownProgram p;
        ASSERT_TRUE(p.shown);
        TCorvellMainForm &w = *p.program.window;
        StalledTool tool(*p.program.serial);
        AfterTheStop after(p.boxes, tool);
        p.boxes.Answer(stop ? platform::MessageButton::Yes : platform::MessageButton::No);
        bool visibleAfterClose = false;
        int wakes = 0;
        tool.peer.OnReceived([&](const QByteArray &piece) {
            if (!piece.contains('!'))
                return;
            if (++wakes > 1) {
                tool.peer.Send(">");
                return;
            }
            QTimer::singleShot(0, p.program.setup, [&] {
                p.program.setup->close(); // the window manager's close
                visibleAfterClose = p.program.setup->isVisible();
                tool.peer.Send(">"); // the tool answers at last
            });
        });
        WorkSetupForm(w, [&](TSetupForm *form) {
            QTest::mouseClick(form->CheckCommButton, Qt::LeftButton);
            if (form->isVisible())
                form->CancelButtonClick();
        });
        EXPECT_TRUE(visibleAfterClose);
        ASSERT_GE(p.boxes.Count(), 1u);
        EXPECT_TRUE(p.boxes.Shown()[0].text.startsWith(kStopToClose)) << p.boxes.Shown()[0].text.toStdString();
        EXPECT_FALSE(p.program.setup->isVisible());
        if (stop) {
            EXPECT_EQ(p.boxes.Count(), 1u) << p.boxes.Last().text.toStdString();
            EXPECT_EQ(tool.peer.received().size(), after.heardAtQuestion) << tool.peer.received().toHex().toStdString();
            EXPECT_EQ(after.Commands().join(QStringLiteral(" | ")).toStdString(), "");
        } else {
            EXPECT_EQ(p.boxes.Last().text, QStringLiteral("Communications with tool OK."));
        }
        EXPECT_FALSE(w.CommBusy);
        EXPECT_FALSE(p.program.serial->WaitsAbandoned());
        EXPECT_TRUE(p.program.Close());
    }
}

// The toolface sight form closed while its measurement waits for the tool,
// or while the port still opens: asked first; Yes stops the measurement and
// closes the form, and nothing more goes to the tool: no byte, no other
// rate, no reopen of the port, no open completed; the main window's
// progress stands at its start again.
TEST(CorvellOperator, TheSightFormsCloseDuringItsMeasurementAsksFirst)
{
    for (const bool opening : {false, true}) {
        SCOPED_TRACE(opening ? "while the port opens" : "while the tool is woken");
        ShownProgram p;
        ASSERT_TRUE(p.shown);
        TCorvellMainForm &w = *p.program.window;
        StalledTool tool(*p.program.serial);
        QPointer<TSightForm> sight;
        const auto closeSight = [&] {
            QTimer::singleShot(0, sight, [&] { sight->close(); });
        };
        AfterTheStop after(p.boxes, tool, [&](const platform::MessageRequest &box) {
            // The last box before the measurement opens the port.
            if (opening && box.text.startsWith(QStringLiteral("Press OK when the sighting scope")))
                closeSight();
        });
        p.boxes.Answer(platform::MessageButton::Yes); // take the reading now
        p.boxes.Answer(platform::MessageButton::Ok);  // the cable is attached
        p.boxes.Answer(platform::MessageButton::Ok);  // the scope faces as shown
        p.boxes.Answer(platform::MessageButton::Yes); // stop the exchange and close
        tool.peer.OnReceived([&](const QByteArray &piece) {
            if (!opening && piece.contains('!') && after.heardAtQuestion < 0 && sight)
                closeSight();
        });
        bool visibleAfter = true;
        {
            ShowAnswerer<TSightForm> answer([&](TSightForm *form) {
                sight = form;
                form->PrimaryRadio->click();
                form->ActionUp->trigger();
                visibleAfter = form->isVisible();
            });
            w.vUpdateActions();
            w.ActionSetToolface->trigger();
        }
        EXPECT_FALSE(visibleAfter);
        ASSERT_GE(after.heardAtQuestion, 0);
        QCoreApplication::processEvents();
        EXPECT_EQ(tool.peer.received().size(), after.heardAtQuestion) << tool.peer.received().toHex().toStdString();
        for (const platform::MessageRequest &box : p.boxes.Shown())
            EXPECT_FALSE(box.text.contains(QStringLiteral("No response"))) << box.text.toStdString();
        EXPECT_EQ(AfterTheStop::BoxesAfter(p.boxes.Shown()).join(QStringLiteral(" | ")).toStdString(), "");
        EXPECT_EQ(after.Commands().join(QStringLiteral(" | ")).toStdString(), "");
        EXPECT_EQ(after.PortWork().join(QStringLiteral(" | ")).toStdString(), "");
        EXPECT_FALSE(LogNow().mid(after.logAtQuestion).contains("Success opening port"));
        EXPECT_EQ(w.StartProgressBar->value(), w.StartProgressBar->minimum());
        EXPECT_FALSE(w.CommBusy);
        EXPECT_FALSE(p.program.serial->WaitsAbandoned());
        EXPECT_TRUE(p.program.Close());
    }
}

