#pragma once
// Waiting in tests without depending on timing: a wait ends on the condition
// or event it waits for, and a generous guard only keeps a broken test from
// hanging; no test asserts how long anything took.
#include "support/Guard.h"

#include <QApplication>
#include <QEvent>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

namespace testing_support {

// Lets events run until `done` holds: true then, false when the guard ran out.
bool WaitUntil(const std::function<bool()> &done, int guardMs = kGuardMs);

// While it lives, calls `shown` with every widget of type W at its show event
// (the widget's own show handling follows), also inside a modal window's own
// event loop.
template <typename W>
class ShowWatcher : public QObject {
public:
    explicit ShowWatcher(std::function<void(W *)> shown) : shown_(std::move(shown)) { qApp->installEventFilter(this); }
    ~ShowWatcher() override { qApp->removeEventFilter(this); }
    ShowWatcher(const ShowWatcher &) = delete;
    ShowWatcher &operator=(const ShowWatcher &) = delete;

    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Show)
            if (W *widget = qobject_cast<W *>(watched))
                shown_(widget);
        return false;
    }

private:
    std::function<void(W *)> shown_;
};

// While it lives, answers every window of type W once it shows: `answer`
// runs from the window's own event loop (a modal window's exec has begun),
// unless the window is gone by then.
template <typename W>
class ShowAnswerer {
public:
    explicit ShowAnswerer(std::function<void(W *)> answer)
        : watcher_([answer = std::move(answer)](W *widget) {
              QPointer<W> guarded(widget);
              QMetaObject::invokeMethod(
                  widget, [guarded, answer] { if (guarded) answer(guarded.data()); }, Qt::QueuedConnection);
          })
    {
    }

private:
    ShowWatcher<W> watcher_;
};

} // namespace testing_support
