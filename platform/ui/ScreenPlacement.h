#pragma once
// Where a window shows: centred on the primary screen's work area or on
// another window, and wholly on the work area when it fits.
//
// What is centred is the window's frame. A window that has not shown yet has
// no frame: it is given the frame the window manager drew around the other
// window (or another window of the program), so that the first showing stands
// where every later one does.
class QWidget;

namespace platform {

// Moves the top-level `window` so that its frame is centred on the work area
// of the primary screen, `raise` pixels higher when given (a frame larger
// than the work area keeps its top left corner on it).
void CentreOnScreen(QWidget *window, int raise = 0);

// Moves the top-level `window` so that its frame is centred on the frame of
// `over` (on the screen when `over` is none or hidden), kept on the work area.
void CentreOnWindow(QWidget *window, const QWidget *over);

} // namespace platform
