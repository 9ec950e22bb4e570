#pragma once
// The frame a window manager draws around a window, asked of the window
// manager itself, also before the window first maps: under X11 the window's
// _NET_FRAME_EXTENTS, requested (_NET_REQUEST_FRAME_EXTENTS) while it has none.
#include <QMargins>
#include <optional>

class QWidget;

namespace platform {

// The left, top, right and bottom widths of the frame around the top-level
// `window` (created if it is not yet), in the screen's own pixels (device
// pixels, not Qt's scaled ones); none where no window manager tells. Asking
// leaves a window that does not show where it stood.
std::optional<QMargins> WindowManagerFrame(QWidget *window);

} // namespace platform
