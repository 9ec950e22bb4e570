/*
 * Sends keyboard and mouse input through xdotool and counts the input that reaches this program.
 * Each sender goes through Xdotool, which returns false when not on X. ClickOnX first turns widget
 * coordinates into X screen pixels. InputSeen filters every application event while it lives,
 * stores key presses and button releases with their timestamps in sets, and Keys and Clicks count
 * the matching entries.
 */
#include "support/XInput.h"

#include "support/Waits.h"
#include "support/WindowManager.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QProcess>

namespace testing_support {
namespace {

bool Xdotool(const QStringList &arguments)
{
    if (!OnXServer())
        return false;
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    // Events keep running while xdotool runs, so this program can answer the X requests the tool
    // waits on with --sync. A tool killed at the guard ends abnormally, so the call returns false.
    if (!WaitUntil([&tool] { return tool.state() == QProcess::NotRunning; }))
        tool.kill();
    tool.waitForFinished(kGuardMs);
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

} // namespace

bool ActivateOnX(QWidget *window)
{
    // The window manager activates top-level windows, so a child widget is replaced by its window.
    window = window->window();
    if (!Xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), QString::number(window->winId())}))
        return false;
    return WaitUntil([window] { return window->isActiveWindow(); });
}

bool KeysOnX(const QStringList &keys) { return Xdotool(QStringList{QStringLiteral("key")} + keys); }

bool TypeOnX(const QString &text) { return Xdotool({QStringLiteral("type"), text}); }

bool ClickOnX(const QWidget *widget) { return ClickOnX(widget, widget->rect().center()); }

bool ClickOnX(const QWidget *widget, const QPoint &point)
{
    // mapToGlobal gives Qt's scaled coordinates, but xdotool wants the screen's pixels: at a
    // device pixel ratio of 2, the point 100,50 becomes 200,100.
    const QPoint at = InScreenPixels(widget->mapToGlobal(point), widget);
    return Xdotool({QStringLiteral("mousemove"), QStringLiteral("--sync"), QString::number(at.x()),
                    QString::number(at.y()), QStringLiteral("click"), QStringLiteral("1")});
}

InputSeen::InputSeen() { qApp->installEventFilter(this); }

InputSeen::~InputSeen() { qApp->removeEventFilter(this); }

int InputSeen::Keys(int key) const
{
    int count = 0;
    for (const auto &[k, time] : keys_)
        count += k == key;
    return count;
}

int InputSeen::Clicks(const QObject *widget) const
{
    int count = 0;
    for (const auto &[w, time] : clicks_)
        count += w == widget;
    return count;
}

bool InputSeen::eventFilter(QObject *watched, QEvent *event)
{
    // A key that is a shortcut comes as its override question only.
    if (event->type() == QEvent::KeyPress || event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // A press filtered again on its way to parent widgets, or seen as ShortcutOverride and
        // then as KeyPress, has the same key and timestamp, so the set keeps it once.
        if (!key->isAutoRepeat())
            keys_.emplace(key->key(), key->timestamp());
    } else if (event->type() == QEvent::MouseButtonRelease && watched->isWidgetType()) {
        // Each widget the release reaches is stored once per timestamp; a parent that receives the
        // same release gets its own entry.
        clicks_.emplace(watched, static_cast<QMouseEvent *>(event)->timestamp());
    }
    return false;
}

} // namespace testing_support
