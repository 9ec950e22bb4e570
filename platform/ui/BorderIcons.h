#pragma once
// The buttons of a window's title bar, as the window says and nothing more.
//
// Without Qt::CustomizeWindowHint the window system is left to choose: under
// an X11 window manager a dialog whose flags name no function of its own
// gets them all (minimise and maximise included). With it, the title bar has
// exactly the system menu, the close box and the `buttons` given.
#include <Qt>

class QWidget;

namespace platform {

// Gives `window` the window type `type` (Qt::Dialog, Qt::Tool, Qt::Window),
// a title bar with the system menu and the close box, and besides them only
// `buttons` (Qt::WindowMinimizeButtonHint, ...) and the other hints in it
// (Qt::WindowStaysOnTopHint).
void SetBorderIcons(QWidget *window, Qt::WindowType type = Qt::Dialog, Qt::WindowFlags buttons = {});

} // namespace platform
