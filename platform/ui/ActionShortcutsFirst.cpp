#include "platform/ui/ActionShortcutsFirst.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QKeySequence>
#include <QWidget>
#include <utility>

namespace platform {

ActionShortcutsFirst::ActionShortcutsFirst(QWidget *window, std::function<void()> updateActions,
                                           DisabledKeys disabled)
    : QObject(window), window_(window), updateActions_(std::move(updateActions)), disabled_(disabled)
{
}

void ActionShortcutsFirst::Watch(QWidget *edit) { edit->installEventFilter(this); }

void ActionShortcutsFirst::WatchWholeWindow()
{
    if (wholeWindow_)
        return;
    wholeWindow_ = true;
    qApp->installEventFilter(this);
}

bool ActionShortcutsFirst::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type != QEvent::ShortcutOverride && type != QEvent::KeyPress)
        return false;
    if (wholeWindow_) {
        // Only the window's own controls: its dialogs and other windows keep their keys.
        if (!watched->isWidgetType() || static_cast<QWidget *>(watched)->window() != window_)
            return false;
    }
    auto *key = static_cast<QKeyEvent *>(event);
    const QKeySequence pressed(QKeyCombination(key->modifiers() & ~Qt::KeypadModifier, Qt::Key(key->key())));
    bool updated = false;
    for (const QAction *action : window_->findChildren<QAction *>(Qt::FindDirectChildrenOnly)) {
        if (!action->shortcuts().contains(pressed))
            continue;
        if (type == QEvent::ShortcutOverride && updateActions_ && !std::exchange(updated, true))
            updateActions_();
        if (disabled_ == DisabledKeys::LeftToControl && !action->isEnabled())
            continue;
        // Not claimed by the box: the window's shortcut runs. A press that
        // still arrives belongs to a disabled action and goes no further.
        if (type == QEvent::ShortcutOverride)
            key->ignore();
        return true;
    }
    return false;
}

} // namespace platform
