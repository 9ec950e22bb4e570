#pragma once
// The window manager's close of a window of this test, on a real X server
// with a window manager (tests/support/on-x.py): `wmctrl -c` asks the window
// manager to close it, and the window manager sends the window
// WM_DELETE_WINDOW, as for its close button.
#include <QWidget>

namespace testing_support {

// Asks the window manager to close `window` and lets events run until its
// WM_DELETE_WINDOW has reached this program and Qt has handled it (a close
// handler it ran has returned). False when none came.
bool CloseByWindowManager(const QWidget *window);

} // namespace testing_support
