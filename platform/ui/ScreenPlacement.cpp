#include "platform/ui/ScreenPlacement.h"

#include <QApplication>
#include <QMargins>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace platform {
namespace {

QMargins FrameMargins(const QWidget *window)
{
    const QRect frame = window->frameGeometry();
    const QRect inner = window->geometry();
    return {inner.left() - frame.left(), inner.top() - frame.top(), frame.right() - inner.right(),
            frame.bottom() - inner.bottom()};
}

// The window's own frame, or before it has one the frame of `over` or of
// another window of the program that shows.
QMargins ExpectedFrame(const QWidget *window, const QWidget *over)
{
    QMargins margins = FrameMargins(window);
    if (!margins.isNull())
        return margins;
    if (over && over->isVisible() && !(margins = FrameMargins(over)).isNull())
        return margins;
    for (const QWidget *other : QApplication::topLevelWidgets())
        if (other != window && other->isVisible() && !(margins = FrameMargins(other)).isNull())
            return margins;
    return {};
}

void Centre(QWidget *window, const QWidget *over, int raise)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return;
    const QRect work = screen->availableGeometry();
    const bool onWindow = over && over->isVisible();
    const bool framed = !FrameMargins(window).isNull();
    const QMargins margins = ExpectedFrame(window, over);
    QRect frame = window->geometry().marginsAdded(margins);
    frame.moveCenter(onWindow ? over->frameGeometry().center() : work.center());
    frame.translate(0, -raise);
    // Wholly on the work area when it fits, its top left corner on it always.
    const int left = std::max(work.left(), std::min(frame.left(), work.right() + 1 - frame.width()));
    const int top = std::max(work.top(), std::min(frame.top(), work.bottom() + 1 - frame.height()));
    // A window's position is that of its frame once it has one; before, Qt
    // knows no frame to take off and places the window itself there.
    if (framed)
        window->move(left, top);
    else
        window->move(left + margins.left(), top + margins.top());
}

} // namespace

void CentreOnScreen(QWidget *window, int raise) { Centre(window, nullptr, raise); }

void CentreOnWindow(QWidget *window, const QWidget *over) { Centre(window, over, 0); }

} // namespace platform
