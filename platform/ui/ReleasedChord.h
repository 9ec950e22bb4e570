#pragma once
// A key pressed with modifiers and acted on when it comes up (Ctrl+Shift+I
// at its release), whatever order the keys come up in: a hand lets go of the
// letter first, a program that types the chord may let go of the modifiers
// first, and then the letter's release carries none of them.
#include <Qt>

class QEvent;

namespace platform {

class ReleasedChord {
public:
    ReleasedChord(Qt::Key key, Qt::KeyboardModifiers modifiers) : key_(key), modifiers_(modifiers) {}

    // Feeds a key event of the window (others are ignored): true for the
    // release of the key that was pressed with the chord's modifiers.
    bool Completes(const QEvent *event);

private:
    Qt::Key key_;
    Qt::KeyboardModifiers modifiers_;
    bool pressed_ = false;
};

} // namespace platform
