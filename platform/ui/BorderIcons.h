#pragma once
// The buttons of a window's title bar, as the window says and nothing more,
// and a fixed border that is fixed.
//
// Without Qt::CustomizeWindowHint the window system is left to choose: under
// an X11 window manager a dialog whose flags name no function of its own
// gets them all (minimise and maximise included). With it, the title bar has
// exactly the system menu, the close box and the `buttons` given.
//
// A window manager offers to resize and to maximise any window that may take
// another size, whatever its title bar shows: a single, dialog or tool-window
// border is fixed only when the window's smallest and largest sizes are one.
#include <Qt>

class QWidget;

namespace platform {

// Gives `window` the window type `type` (Qt::Dialog, Qt::Tool, Qt::Window),
// a title bar with the system menu and the close box, and besides them only
// `buttons` (Qt::WindowMinimizeButtonHint, ...) and the other hints in it
// (Qt::WindowStaysOnTopHint).
void SetBorderIcons(QWidget *window, Qt::WindowType type = Qt::Dialog, Qt::WindowFlags buttons = {});

// SetBorderIcons, and a border of fixed size: from its first showing on the
// window keeps the size of its layout (a window without a layout, the size
// it shows with), following the layout when its contents change, and shows
// no size grip. No window manager then offers to resize or maximise it. A
// window whose fixed size is larger than the screen's work area fits the
// work area, its contents scrolled (FitOnWorkArea, platform/ui/ScreenPlacement).
void SetFixedBorder(QWidget *window, Qt::WindowType type = Qt::Dialog, Qt::WindowFlags buttons = {});

} // namespace platform
