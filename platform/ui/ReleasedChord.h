#pragma once
// A key pressed with modifiers and acted on when it comes up (Ctrl+Shift+I
// at its release), whatever order the keys come up in: a hand lets go of the
// letter first, a program that types the chord may let go of the modifiers
// first, and then the letter's release carries none of them.
//
// One press of the chord acts once, however long it is held: repeats of the
// key (IsKeyRepeat, also those the window system hands over as fresh ones)
// neither start nor complete it, and a release completes only a chord whose
// press came with the modifiers.
#include <Qt>

class QEvent;

namespace platform {

class ReleasedChord {
public:
    ReleasedChord(Qt::Key key, Qt::KeyboardModifiers modifiers) : key_(key), modifiers_(modifiers) {}

    // Feeds a key event of the window (others are ignored): true for the
    // first release of the key after a fresh press with the chord's
    // modifiers.
    bool Completes(const QEvent *event);

private:
    Qt::Key key_;
    Qt::KeyboardModifiers modifiers_;
    bool pressed_ = false;
};

} // namespace platform
