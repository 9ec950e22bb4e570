#pragma once
// The Cancel-kind button of a dialog: Escape presses it.
//
// A dialog's own Escape closes it without running the Cancel button's
// handler, so whatever Cancel puts back (the values the form showed with)
// would stay changed. With this, Escape does exactly what a click on the
// button does.
class QAbstractButton;
class QDialog;

namespace platform {

// From now on Escape (without modifiers) pressed in `dialog`, and not taken
// by the focused control (an open list), clicks `cancel`.
void EscapeClicks(QDialog *dialog, QAbstractButton *cancel);

} // namespace platform
