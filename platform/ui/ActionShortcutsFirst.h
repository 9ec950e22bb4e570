#pragma once
// A window's action shortcuts go before the editing keys of its edit boxes,
// as the framework's action lists do: watched by this filter, an edit box
// claims no key combination that is the shortcut of one of the window's
// actions, so the action runs wherever the focus is (Ctrl+U starts the
// survey instead of emptying the depth box). While that action is disabled
// the key does nothing in the box either (Ctrl+D deletes no character),
// unless the filter leaves such keys to the box (a window whose Edit actions
// are disabled in a cell editor that copies and pastes by its own keys).
#include <QObject>
#include <functional>

class QWidget;

namespace platform {

class ActionShortcutsFirst : public QObject {
public:
    // What a key of a disabled action does in a watched control.
    enum class DisabledKeys { Swallowed, LeftToControl };

    // `window` owns the actions (its direct children) and this filter;
    // `updateActions` brings their enabling up to date before a key is
    // looked up among their shortcuts (the window's idle enabling may not
    // have run since the focus came to the box).
    ActionShortcutsFirst(QWidget *window, std::function<void()> updateActions,
                         DisabledKeys disabled = DisabledKeys::Swallowed);
    // Watches `edit` from now on.
    void Watch(QWidget *edit);
    // Watches every control of the window, those created later included
    // (editors that open in place, the controls of its child windows).
    void WatchWholeWindow();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QWidget *window_;
    std::function<void()> updateActions_;
    DisabledKeys disabled_;
    bool wholeWindow_ = false;
};

} // namespace platform
