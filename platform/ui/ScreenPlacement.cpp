#include "platform/ui/ScreenPlacement.h"

#include "platform/ui/FrameExtents.h"

#include <QApplication>
#include <QEvent>
#include <QLayout>
#include <QMargins>
#include <QPointer>
#include <QScreen>
#include <QWidget>
#include <QWindow>
#include <algorithm>

namespace platform {
namespace {

// The frame Qt knows the window to have: none before the window manager has
// framed it.
QMargins KnownFrame(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The window's frame: while it shows, the one Qt knows; else (before it
// shows, and while it is hidden, when Qt may hold what its last frame was or
// nothing) the frame the window manager says it will draw, or where none
// tells, the frame of another window of the program that shows.
QMargins ExpectedFrame(QWidget *window)
{
    QMargins margins = KnownFrame(window);
    const QWindow *handle = window->windowHandle();
    if (handle && handle->isExposed() && !margins.isNull())
        return margins;
    if (const std::optional<QMargins> told = WindowManagerFrame(window))
        return *told;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !(margins = KnownFrame(other)).isNull())
            return margins;
    return {};
}

// Puts the window itself at `position`, whatever frame Qt takes it to have
// (its move places the frame it knows of, none or a stale one).
void MoveClient(QWidget *window, const QPoint &position)
{
    window->move(position - (window->geometry().topLeft() - window->pos()));
}

void Centre(QWidget *window, const QWidget *over, int raise)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return;
    const QRect work = screen->availableGeometry();
    const QMargins margins = ExpectedFrame(window);
    QRect frame = window->geometry().marginsAdded(margins);
    if (over && over->isVisible())
        frame.moveCenter(over->geometry().marginsAdded(ExpectedFrame(const_cast<QWidget *>(over))).center());
    else
        frame.moveCenter(work.center());
    frame.translate(0, -raise);
    // Wholly on the work area when it fits, its top left corner on it always.
    const int left = std::max(work.left(), std::min(frame.left(), work.right() + 1 - frame.width()));
    const int top = std::max(work.top(), std::min(frame.top(), work.bottom() + 1 - frame.height()));
    MoveClient(window, QPoint(left + margins.left(), top + margins.top()));
}

// Centres its window as the window maps: the window's own show event (its
// size final) has passed then, and nothing shows yet.
class CentreAtShowing : public QObject {
public:
    CentreAtShowing(QWidget *window, const QWidget *over) : QObject(window), window_(window), over_(over)
    {
        window->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() != QEvent::Show)
            return false;
        if (watched == window_) {
            // Its native window is there now (made anew when the window's
            // kind changed): its show follows this one.
            if (QWindow *handle = window_->windowHandle())
                handle->installEventFilter(this);
        } else if (watched == window_->windowHandle()) {
            // At the size that what its show handling set needs.
            if (QLayout *layout = window_->layout())
                layout->activate();
            Centre(window_, over_, 0);
        }
        return false;
    }

private:
    QWidget *window_;
    QPointer<const QWidget> over_;
};

} // namespace

void CentreOnScreen(QWidget *window, int raise) { Centre(window, nullptr, raise); }

void CentreOnWindow(QWidget *window, const QWidget *over) { Centre(window, over, 0); }

void CentreWhenShown(QWidget *window, const QWidget *over) { new CentreAtShowing(window, over); }

void MoveFrameTo(QWidget *window, const QPoint &topLeft)
{
    const QMargins margins = ExpectedFrame(window);
    MoveClient(window, topLeft + QPoint(margins.left(), margins.top()));
}

} // namespace platform
