/*
 * Tracks one key from a fresh press with exactly the chord's modifiers to its release.
 */
#include "platform/ui/ReleasedChord.h"

#include "platform/ui/KeyRepeat.h"

#include <QKeyEvent>

namespace platform {

bool ReleasedChord::Completes(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    // Asked for every key event, so that a release's time is noted.
    if (IsKeyRepeat(key) || key->key() != key_)
        return false;
    if (event->type() == QEvent::KeyPress) {
        // Only Ctrl, Shift, Alt and Meta are compared, and an extra one of these spoils the match.
        const Qt::KeyboardModifiers held =
            key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
        pressed_ = held == modifiers_;
        return false;
    }
    // Cleared at release, so a later release needs a new matching press.
    const bool completes = pressed_;
    pressed_ = false;
    return completes;
}

} // namespace platform
