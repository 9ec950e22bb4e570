#pragma once
// A window program's own services for tests on a real X server with a window
// manager (tests/support/on-x.py): real message boxes, as its main() installs
// them, with the keeper of the window manager's closes; and a test's answers
// given on the boxes themselves.
#include "platform/MessageService.h"
#include "platform/ui/BlockedClose.h"
#include "platform/ui/WidgetMessageService.h"
#include "tests/support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QStringList>
#include <functional>

namespace testing_support {

struct ProgramServicesOnX {
    platform::WidgetMessageService boxes;
    platform::ScopedMessageService installed{&boxes};
    platform::KeepBlockedCloses closes;
};

// While it lives, answers every message box once it shows, from the box's own
// event loop: `answer` gets the box's text, may act while the box shows (send
// a close, let a tool go on), and names the button to press.
class AnswerBoxes {
public:
    explicit AnswerBoxes(std::function<QMessageBox::StandardButton(const QString &text)> answer)
        : answerer_([this, answer = std::move(answer)](QMessageBox *box) {
              texts.append(box->text());
              const QMessageBox::StandardButton pressed = answer(box->text());
              QAbstractButton *button = box->button(pressed);
              (button ? button : box->buttons().constLast())->click(); // the box never stays
          })
    {
    }
    // The texts of the boxes shown, in order.
    QStringList texts;

private:
    ShowAnswerer<QMessageBox> answerer_;
};

// Lets run what is queued now (a close kept until a box was answered goes
// as soon as the box has closed) and every box it opens, until no modal
// window shows.
inline bool RunQueued()
{
    bool ran = false;
    QMetaObject::invokeMethod(qApp, [&ran] { ran = true; }, Qt::QueuedConnection);
    return WaitUntil([&ran] { return ran && !QApplication::activeModalWidget(); });
}

} // namespace testing_support
