#include "platform/ui/ActionShortcutsFirst.h"

#include <QAction>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>
#include <utility>

namespace platform {

ActionShortcutsFirst::ActionShortcutsFirst(QWidget *window, std::function<void()> updateActions)
    : QObject(window), window_(window), updateActions_(std::move(updateActions))
{
}

void ActionShortcutsFirst::Watch(QWidget *edit) { edit->installEventFilter(this); }

bool ActionShortcutsFirst::eventFilter(QObject *, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    for (const QAction *action : window_->findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        if (!action->shortcuts().contains(pressed))
            continue;
        // Not claimed by the box: the window's shortcut runs. A press that
        // still arrives belongs to a disabled action and goes no further.
        if (type == QEvent::ShortcutOverride) {
            if (updateActions_)
                updateActions_();
            key->ignore();
        }
        return true;
    }
    return false;
}

} // namespace platform
