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
#include <QSize>
#include <optional>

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

// The size of a main window that fills the screen as far as is wise: the
// primary screen's work area less 100 pixels each way.
QSize RoomySize();

// Shrinks the top-level `window` where its frame is larger than the primary
// screen's work area: such a side takes the roomy size's.
void FitWorkArea(QWidget *window);

// Where the top-level `window`'s frame at its size (its fixed size, or the
// size it shows at) is larger than the primary screen's work area, the
// window fits it: one that may take another size is made smaller, down to
// its smallest size; one that still does not fit (a fixed size, a smallest
// size larger than the work area) shows its contents in a scroll area of
// the size that fits, in which every control can be scrolled to (a main
// window's tool and status bars stay outside it). A window that fits keeps
// its size and its layout. Called as the window shows, before it maps.
void FitOnWorkArea(QWidget *window);
// Moves the shown top-level `window` the least so that its frame stands
// wholly on the primary screen's work area where it fits (a window grown
// past the work area's edge); its top left corner on it always.
void KeepOnWorkArea(QWidget *window);

// Before the shown top-level `window` changes its size: a resize sends the
// place its native window has along, and until the window manager has framed
// a window just shown (its first exposure), that place may be one read while
// the frame still stood elsewhere (openbox builds it in the screen's corner):
// the window would go there. It is given the place the program put it at.
void HoldPlaceForResize(QWidget *window);

// True once FitOnWorkArea has put the contents of `window` in a scroll area.
bool ScrollsToFit(const QWidget *window);

// A top-level `window` whose frame does not stand wholly on one screen (its
// top left corner on none, the point 40 pixels in from it on another, or its
// bottom right corner off that screen: a place kept from a larger screen or
// from a monitor that is gone) comes back: shown normal, at `size` when
// given, its frame in the top left corner of the primary screen's work area,
// title bar and all.
void BringOntoScreen(QWidget *window, std::optional<QSize> size = std::nullopt);

} // namespace platform
