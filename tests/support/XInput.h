#pragma once
// Keys and mouse clicks as a user gives them, on a real X server
// (tests/support/on-x.py): sent through XTEST by xdotool to whatever has the
// X input focus, so the program gets the events a keyboard and a mouse give.
// Each call returns once xdotool has sent its input; the program's event loop
// runs meanwhile. What the input does is waited for by the caller.
#include "tests/support/Waits.h"

#include <QPoint>
#include <QProcess>
#include <QStringList>

namespace testing_support {

// Runs xdotool with `arguments` while events run; true when it sent them.
inline bool XDoTool(const QStringList &arguments)
{
    QProcess tool;
    tool.start(QStringLiteral("xdotool"), arguments);
    if (!WaitUntil([&tool] { return tool.state() == QProcess::NotRunning; }))
        tool.kill();
    tool.waitForFinished(kGuardMs);
    return tool.exitStatus() == QProcess::NormalExit && tool.exitCode() == 0;
}

// Key combinations in xdotool's names ("ctrl+s", "Tab", "ctrl+Next"), one after another.
inline bool XKeys(const QStringList &keys) { return XDoTool(QStringList{QStringLiteral("key")} + keys); }

// Text typed character by character.
inline bool XType(const QString &text) { return XDoTool({QStringLiteral("type"), text}); }

// The left button clicked at `global` (screen pixels).
inline bool XClick(const QPoint &global)
{
    return XDoTool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QStringLiteral("1")});
}

} // namespace testing_support
