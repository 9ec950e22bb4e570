#pragma once
// A user's keys and clicks on a real X server with a window manager
// (tests/support/on-x.py), given through XTEST by xdotool, so that a window
// of this test gets them as from a keyboard and a mouse: through the X
// server, to the window the window manager made active. Elsewhere nothing is
// sent (false).
#include <QEvent>
#include <QObject>
#include <QStringList>
#include <QWidget>
#include <set>
#include <utility>

namespace testing_support {

// Each returns once xdotool has sent its input, events running meanwhile;
// what the input does is waited for by the caller.

// Asks the window manager to activate `window` and lets events run until Qt
// has it as the active window.
bool ActivateOnX(QWidget *window);
// Presses and lets go of each of `keys` in turn (xdotool's names: "ctrl+u",
// "Escape", "exclam", "ctrl+Next"), wherever the X focus is.
bool KeysOnX(const QStringList &keys);
// `text` typed character by character, wherever the X focus is.
bool TypeOnX(const QString &text);
// A left click at the middle of `widget`, wherever it stands on the screen.
bool ClickOnX(const QWidget *widget);
// A left click at `point` of `widget` (the widget's own coordinates).
bool ClickOnX(const QWidget *widget, const QPoint &point);

// While it lives, counts the key presses (a shortcut's too) and the mouse
// button releases (a click acts on its release) that reach this program's
// widgets, each once (a key event passed on to the parents counts once).
// Once one is counted, what it set off has run: a wait for it ends only
// after the event's handling.
class InputSeen : public QObject {
public:
    InputSeen();
    ~InputSeen() override;
    InputSeen(const InputSeen &) = delete;
    InputSeen &operator=(const InputSeen &) = delete;

    // Presses of `key` (Qt::Key, as typed: Key_Exclam for "exclam") so far,
    // wherever they went; a held key's repeats are not counted.
    int Keys(int key) const;
    // Releases of a mouse button over `widget` (enabled or not) so far.
    int Clicks(const QObject *widget) const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::set<std::pair<int, unsigned long>> keys_;              // key, time of its press
    std::set<std::pair<const QObject *, unsigned long>> clicks_; // widget, time of the release
};

} // namespace testing_support
