#pragma once
// Where a window shows: centred on the primary screen's work area or on
// another window, and wholly on the work area when it fits.
//
// What is centred is the window's frame. A window that has not shown yet has
// no frame: under an X11 window manager the frame it will draw is asked for
// before the window maps (_NET_REQUEST_FRAME_EXTENTS), so that the first
// showing stands where every later one does, without a jump. Where no window
// manager tells, the frame drawn around another window of the program is
// assumed.
class QPoint;
class QWidget;

namespace platform {

// Moves the top-level `window` so that its frame is centred on the work area
// of the primary screen, `raise` pixels higher when given (a frame larger
// than the work area keeps its top left corner on it).
void CentreOnScreen(QWidget *window, int raise = 0);

// Moves the top-level `window` so that its frame is centred on the frame of
// `over` (on the screen when `over` is none or hidden), kept on the work area.
void CentreOnWindow(QWidget *window, const QWidget *over);

// From now on `window` centres itself at every showing, on the frame of
// `over` when that shows, else on the screen: as it maps, once its own show
// handling has given it its size (a message box lays itself out then).
void CentreWhenShown(QWidget *window, const QWidget *over = nullptr);

// Moves the top-level `window` so that its frame's top left corner is at
// `topLeft` (before its first showing: of the frame it will have).
void MoveFrameTo(QWidget *window, const QPoint &topLeft);

} // namespace platform
