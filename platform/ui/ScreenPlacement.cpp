#include "platform/ui/ScreenPlacement.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace platform {

void CentreOnScreen(QWidget *window)
{
    const QScreen *screen = QGuiApplication::primaryScreen();
    if (!screen || !window)
        return;
    const QRect work = screen->availableGeometry();
    // Before the window has shown, its frame is the bare window.
    QRect frame = window->frameGeometry();
    frame.moveCenter(work.center());
    const int left = std::max(work.left(), frame.left());
    const int top = std::max(work.top(), frame.top());
    window->move(left, top);
}

} // namespace platform
