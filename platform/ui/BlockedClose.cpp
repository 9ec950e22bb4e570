#include "platform/ui/BlockedClose.h"

#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <algorithm>
#include <utility>

namespace platform {
namespace {

void Remove(std::vector<QPointer<QWindow>> &windows, const QWindow *window)
{
    windows.erase(std::remove_if(windows.begin(), windows.end(),
                                 [window](const QPointer<QWindow> &w) { return !w || w == window; }),
                  windows.end());
}

bool carryingOut = false;

} // namespace

bool KeepBlockedCloses::CarryingOutKeptClose() { return carryingOut; }

KeepBlockedCloses::KeepBlockedCloses()
{
    if (!closes_.OnX())
        return; // elsewhere no close is dropped that this could keep
    qApp->installEventFilter(this);
    qApp->installNativeEventFilter(this);
    previousObserver_ = ObserveMessages(this);
}

KeepBlockedCloses::~KeepBlockedCloses()
{
    if (!closes_.OnX() || !qApp)
        return;
    ObserveMessages(previousObserver_);
    qApp->removeNativeEventFilter(this);
    qApp->removeEventFilter(this);
}

bool KeepBlockedCloses::IsBlocked(const QWindow *window) const
{
    return std::any_of(blocked_.begin(), blocked_.end(), [window](const QPointer<QWindow> &w) { return w == window; });
}

bool KeepBlockedCloses::IsKept(const QWindow *window) const
{
    return std::any_of(pending_.begin(), pending_.end(), [window](const Kept &k) { return k.window == window; });
}

void KeepBlockedCloses::Unkeep(const QWindow *window)
{
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [window](const Kept &k) { return !k.window || k.window == window; }),
                   pending_.end());
}

void KeepBlockedCloses::BoxOpened() { boxesOpen_.push_back(++events_); }

void KeepBlockedCloses::BoxClosed(bool refused)
{
    if (boxesOpen_.empty())
        return;
    const uint64_t opened = boxesOpen_.back();
    boxesOpen_.pop_back();
    if (!refused)
        return;
    // The closes that came while this box was open go with its answer.
    pending_.erase(std::remove_if(pending_.begin(), pending_.end(),
                                  [opened](const Kept &k) { return !k.window || k.arrived > opened; }),
                   pending_.end());
}

bool KeepBlockedCloses::nativeEventFilter(const QByteArray &eventType, void *message, qintptr *)
{
    const quint32 asked = closes_.WindowToClose(eventType, message);
    if (asked == 0)
        return false;
    for (QWindow *window : QGuiApplication::topLevelWindows()) {
        if (!window->handle() || window->winId() != asked || !IsBlocked(window))
            continue;
        // One close per window, as of its latest request: the answer to a
        // question open then is the user's last word on it.
        Unkeep(window);
        pending_.push_back({window, ++events_});
    }
    return false; // Qt drops it: the window is blocked
}

bool KeepBlockedCloses::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::WindowBlocked && type != QEvent::WindowUnblocked)
        return false;
    auto *window = qobject_cast<QWindow *>(watched);
    if (!window)
        return false;
    Remove(blocked_, window);
    if (type == QEvent::WindowBlocked)
        blocked_.emplace_back(window);
    else if (IsKept(window))
        CloseWhenFree(window);
    return false;
}

void KeepBlockedCloses::CloseWhenFree(QWindow *window)
{
    // After the modal window's own close has run its course: the code that
    // showed it goes on first, and may block the window again (the next
    // question), which keeps the close waiting; a refusal of the question
    // it came during has dropped it by then.
    QMetaObject::invokeMethod(
        this,
        [this, guard = QPointer<QWindow>(window)] {
            if (!guard || IsBlocked(guard) || !IsKept(guard))
                return;
            Unkeep(guard);
            // The close handler runs inside (a window's close is delivered at once).
            const bool outer = std::exchange(carryingOut, true);
            guard->close();
            carryingOut = outer;
        },
        Qt::QueuedConnection);
}

} // namespace platform
