// The widget side of the platform: message boxes, the edit adapter, document
// opening and control scaling, on Qt's offscreen platform.
#include "Question.h"
#include "UrlCatcher.h"
#include "platform/Launcher.h"
#include "platform/ui/LineEditField.h"
#include "platform/ui/OpenDocument.h"
#include "platform/ui/ReleasedChord.h"
#include "platform/ui/ScaleControl.h"
#include "platform/ui/WidgetMessageService.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QApplication>
#include <QCheckBox>
#include <QDesktopServices>
#include <QKeyEvent>
#include <QLabel>
#include <QScreen>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUrl>
#include <functional>
#include <gtest/gtest.h>

using namespace platform;

namespace {

using testing_support::ShowAnswerer;

} // namespace

TEST(WidgetMessageService, ShowsTheRequestAndReportsButtonAndCheckBox)
{
    // The service is built with no parent window, so Show gets none to place the box against.
    WidgetMessageService service;
    MessageRequest request;
    request.caption = "Confirm";
    request.text = "Should I use the more recent calibration?";
    request.icon = MessageIcon::Question;
    request.buttons = {MessageButton::Yes, MessageButton::No};
    request.defaultButton = MessageButton::Yes;
    request.checkBox = true;
    // CenterOnScreen is set but this test checks only caption, text, check box, default button and
    // the reply.
    request.placement = MessagePlacement::CenterOnScreen;

    QString seenCaption, seenText, seenCheck, seenDefault;
    // The answerer's callback gets the box that Show puts up, so it can read the box and press a
    // button while Show waits for the answer.
    const ShowAnswerer<QMessageBox> answer([&](QMessageBox *box) {
        seenCaption = box->windowTitle();
        seenText = box->text();
        seenCheck = box->checkBox() ? box->checkBox()->text() : QString();
        seenDefault = box->defaultButton() ? box->defaultButton()->text() : QString();
        // The check box is ticked before the click, so reply.checked can only be true if Show
        // reads the box's state after it closes.
        box->checkBox()->setChecked(true);
        // No is clicked although Yes is the default, so the reply must come from the clicked
        // button, not from the default.
        box->button(QMessageBox::No)->click();
    });
    const MessageReply reply = service.Show(request);
    EXPECT_EQ(reply.button, MessageButton::No);
    EXPECT_TRUE(reply.checked);
    EXPECT_EQ(seenCaption, "Confirm");
    EXPECT_EQ(seenText, request.text);
    // The check box's caption comes from the service itself; the request only sets checkBox to
    // true.
    EXPECT_EQ(seenCheck, "Do not show this message again.");
    // contains, not equality, because a button's text may carry a mnemonic marker around "Yes".
    EXPECT_TRUE(seenDefault.contains("Yes"));
}

TEST(WidgetMessageService, ClosingWithoutAButtonDeclines)
{
    WidgetMessageService service;
    MessageRequest request;
    request.caption = "Confirm?";
    request.buttons = {MessageButton::Ok, MessageButton::Cancel};
    request.foreground = true;
    // reject closes the box as Escape or the title bar's close button would, without clicking a
    // button.
    const ShowAnswerer<QMessageBox> answer([](QMessageBox *box) { box->reject(); });
    // Neither button was pressed, yet the reply is Cancel, the request's declining button.
    EXPECT_EQ(service.Show(request).button, MessageButton::Cancel);
}

// A box takes only keys pressed on it: a key held down from before it showed
// answers nothing, whichever key it is (its repeats, presses and releases
// that say they repeat, and its last release); a key pressed on it answers.
TEST(WidgetMessageService, AKeyHeldDownFromBeforeTheBoxDoesNotAnswerIt)
{
    WidgetMessageService service;
    const MessageRequest request = Question();
    // Each key is paired with the text its event carries; the loop shows a fresh box for each key.
    const std::pair<Qt::Key, QString> keys[] = {
        {Qt::Key_Space, " "}, {Qt::Key_Return, "\r"}, {Qt::Key_Escape, "\x1b"}, {Qt::Key_Y, "y"}, {Qt::Key_N, "n"}};
    for (const auto &[key, text] : keys) {
        bool stayed = false;
        // key and text are copied into the lambda because structured bindings from the loop are
        // not captured by the reference capture.
        const ShowAnswerer<QMessageBox> answer([&, key = key, text = text](QMessageBox *box) {
            QWindow *on = box->windowHandle();
            // The trailing true marks each event as auto-repeat, so these three pairs look like a
            // key that went down before the box appeared.
            for (int i = 0; i < 3; ++i) {
                qt_handleKeyEvent(on, QEvent::KeyPress, key, Qt::NoModifier, text, true);
                qt_handleKeyEvent(on, QEvent::KeyRelease, key, Qt::NoModifier, text, true);
            }
            // The final release is not flagged as a repeat: it is the held key finally coming up.
            qt_handleKeyEvent(on, QEvent::KeyRelease, key, Qt::NoModifier, text, false);
            stayed = box->isVisible();
            // Y is clicked only if the box is still up, so Show returns Yes; had a stale key
            // closed it, the reply would differ and stayed would be false.
            if (stayed)
                QTest::keyClick(on, Qt::Key_Y);
        });
        EXPECT_EQ(service.Show(request).button, MessageButton::Yes) << text.toStdString();
        EXPECT_TRUE(stayed) << text.toStdString();
    }
}

// A box is as wide as the longest line of its text: the text's own line
// breaks are its only ones; a line wider than a box may be on the screen is
// still wrapped, and the box stays on the screen.
TEST(WidgetMessageService, EachLineOfTheTextShowsWholeOnOneLine)
{
    WidgetMessageService service;
    // wraps says whether the text has a line too long to fit unbroken on the screen.
    const struct {
        MessageIcon icon;
        QString text;
        bool wraps;
    } cases[] = {
        {MessageIcon::Information,
         "Please be careful making changes. There is currently no undo function,\n"
         "although a backup copy of the original dth file will be saved.",
         false},
        {MessageIcon::Question,
         "Since a gyro survey is not running, this operation will require\n"
         "that you connect the communications cable to the instrument. If you want\n"
         "to take this reading with the instrument inside the running gear, please\n"
         "use this option after initiating a gyro survey and placing the instrument\n"
         "in its running gear. Continue with reading now?",
         false},
        {MessageIcon::Error, "Short.", false},
        {MessageIcon::Warning, QString("A line far wider than the screen, ").repeated(12), true},
    };
    for (const auto &c : cases) {
        MessageRequest request;
        request.caption = "Info";
        request.text = c.text;
        request.icon = c.icon;
        int shown = -1, unwrapped = -1, given = -1, boxWidth = 0, screenWidth = 0;
        const ShowAnswerer<QMessageBox> answer([&](QMessageBox *box) {
            const auto *label = box->findChild<QLabel *>("qt_msgbox_label");
            ASSERT_NE(label, nullptr);
            // Height needed at the label's current width; it is compared with the height at
            // unlimited width to tell whether any line was broken.
            shown = label->heightForWidth(label->width());
            unwrapped = label->heightForWidth(QWIDGETSIZE_MAX);
            // given must be at least shown, or some of the wrapped text would be cut off.
            given = label->height();
            boxWidth = box->width();
            screenWidth = box->screen()->availableGeometry().width();
            // accept closes the box so Show returns and the loop can go on to the next case.
            box->accept();
        });
        service.Show(request);
        // The first 30 characters of the text name the failing case in the messages.
        const std::string which = c.text.left(30).toStdString();
        EXPECT_GE(given, shown) << which;
        if (c.wraps)
            EXPECT_GT(shown, unwrapped) << which;
        else
            EXPECT_EQ(shown, unwrapped) << which;
        // Even the twelve-times-repeated line must not push the box past the screen's available
        // width.
        EXPECT_LE(boxWidth, screenWidth) << which;
    }
}

TEST(LineEditField, ReadsAndWritesTheEdit)
{
    QLineEdit edit;
    edit.setText(" 12.5 ");
    LineEditField field(&edit);
    // text returns the edit's contents as they stand, spaces included; nothing is trimmed.
    EXPECT_EQ(field.text(), " 12.5 ");
    field.setText("12.5");
    EXPECT_EQ(edit.text(), "12.5");
}

TEST(OpenDocument, HandsTheFileToTheDesktopAsALocalUrl)
{
    testing_support::TempDir dir;
    dir.write("Tolvane.txt", "revisions");
    UrlCatcher catcher;
    // Handlers for both schemes send whatever the desktop would open to the catcher instead.
    QDesktopServices::setUrlHandler("file", &catcher, "open");
    QDesktopServices::setUrlHandler("https", &catcher, "open");
    EXPECT_TRUE(OpenDocument(dir.file("Tolvane.txt")));
    // A file that does not exist gives false, and no URL for it reaches the catcher.
    EXPECT_FALSE(OpenDocument(dir.file("missing.txt")));
    EXPECT_TRUE(OpenWebAddress("https://example.com/vortrel"));
    // A file URL passed as a web address gives false; had it been handed on, the file handler
    // would have caught it and the count would be 3.
    EXPECT_FALSE(OpenWebAddress("file:///etc/passwd"));
    // The handlers are removed before catcher goes out of scope, so none is left pointing at a
    // destroyed object.
    QDesktopServices::unsetUrlHandler("file");
    QDesktopServices::unsetUrlHandler("https");
    // Exactly two URLs: the existing document and the https address.
    ASSERT_EQ(catcher.urls.size(), 2);
    EXPECT_EQ(catcher.urls[0], QUrl::fromLocalFile(dir.file("Tolvane.txt")));
    EXPECT_EQ(catcher.urls[1].host(), "example.com");
}

TEST(ScaleControl, ScalesAndTruncates)
{
    QWidget w;
    w.resize(201, 101);
    // 201 × 1.5 = 301.5 and 101 × 1.25 = 126.25; the expected 301 and 126 show the fractions are
    // dropped.
    ScaleControl(&w, 1.5, 1.25);
    EXPECT_EQ(w.width(), 301);
    EXPECT_EQ(w.height(), 126);
}


// Ctrl+Shift+I acts when the I comes up, whichever key a hand or a program
// lets go of first; an I pressed without both modifiers, or a repeat, does not.
TEST(ReleasedChord, CompletesAtTheLettersReleaseInAnyOrder)
{
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    struct Case {
        const char *what;
        Qt::KeyboardModifiers atPress, atRelease;
        bool repeat, completes;
    };
    const Case cases[] = {
        {"letter released first", both, both, false, true},
        {"modifiers released first", both, Qt::NoModifier, false, true},
        {"no modifiers", Qt::NoModifier, Qt::NoModifier, false, false},
        {"Ctrl alone", Qt::ControlModifier, Qt::ControlModifier, false, false},
        {"Ctrl+Alt+Shift", both | Qt::AltModifier, both | Qt::AltModifier, false, false},
        {"a repeat's release", both, both, true, false},
    };
    for (const Case &c : cases) {
        // A fresh chord for each case, so no case inherits a pending press from the one before.
        ReleasedChord chord(Qt::Key_I, both);
        const QKeyEvent press(QEvent::KeyPress, Qt::Key_I, c.atPress);
        const QKeyEvent release(QEvent::KeyRelease, Qt::Key_I, c.atRelease, QString(), c.repeat);
        // A press never completes the chord; only the I's release can.
        EXPECT_FALSE(chord.Completes(&press)) << c.what;
        EXPECT_EQ(chord.Completes(&release), c.completes) << c.what;
    }
    // Another key's release completes nothing, and a completed chord needs a
    // new press.
    ReleasedChord chord(Qt::Key_I, both);
    const QKeyEvent press(QEvent::KeyPress, Qt::Key_I, both);
    const QKeyEvent other(QEvent::KeyRelease, Qt::Key_Shift, both);
    // The release carries no modifiers, as when Ctrl and Shift were let go before the I.
    const QKeyEvent release(QEvent::KeyRelease, Qt::Key_I, Qt::NoModifier);
    chord.Completes(&press);
    // A Shift release between press and release leaves the pending press in place.
    EXPECT_FALSE(chord.Completes(&other));
    EXPECT_TRUE(chord.Completes(&release));
    // Once the chord has completed, the same release again gives false until a new press arrives.
    EXPECT_FALSE(chord.Completes(&release));
}
