/*
 * Tiles the visible, unminimised subwindows of an MDI area into equal bands across its viewport,
 * one band per window, taken from the top of the stack down.
 */
#include "platform/ui/MdiTile.h"

#include <QMdiArea>
#include <QMdiSubWindow>
#include <algorithm>

namespace platform {

void TileSubWindows(QMdiArea &area, Qt::Orientation orientation)
{
    QList<QMdiSubWindow *> windows;
    for (QMdiSubWindow *window : area.subWindowList(QMdiArea::StackingOrder))
        if (window->isVisible() && !window->isMinimized())
            windows.append(window);
    if (windows.isEmpty())
        return;
    // The active window takes the first place, the others follow from the top
    // of the stack down.
    std::reverse(windows.begin(), windows.end());
    const QRect space = area.viewport()->rect();
    const int count = static_cast<int>(windows.size());
    for (int i = 0; i < count; ++i) {
        QMdiSubWindow *window = windows[i];
        // A maximised window is shown normal first so that it takes its band like the others.
        if (window->isMaximized())
            window->showNormal();
        QRect place;
        if (orientation == Qt::Horizontal) {
            // Each edge is computed from the band's index, so bands meet without gaps and rounding
            // goes to later bands: a height of 100 over 3 windows gives edges 0, 33, 66 and 100,
            // heights 33, 33 and 34.
            const int top = space.top() + space.height() * i / count;
            const int bottom = space.top() + space.height() * (i + 1) / count;
            place = QRect(space.left(), top, space.width(), bottom - top);
        } else {
            const int left = space.left() + space.width() * i / count;
            const int right = space.left() + space.width() * (i + 1) / count;
            place = QRect(left, space.top(), right - left, space.height());
        }
        window->setGeometry(place);
    }
}

} // namespace platform
