#include "platform/ui/ReleasedChord.h"

#include <QKeyEvent>

namespace platform {

bool ReleasedChord::Completes(const QEvent *event)
{
    if (event->type() != QEvent::KeyPress && event->type() != QEvent::KeyRelease)
        return false;
    const auto *key = static_cast<const QKeyEvent *>(event);
    if (key->key() != key_ || key->isAutoRepeat())
        return false;
    const Qt::KeyboardModifiers held =
        key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier | Qt::MetaModifier);
    if (event->type() == QEvent::KeyPress) {
        pressed_ = held == modifiers_;
        return false;
    }
    const bool completes = pressed_ || held == modifiers_;
    pressed_ = false;
    return completes;
}

} // namespace platform
