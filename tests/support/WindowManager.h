#pragma once
// What the window manager offers a window of this test, on a real X server
// (tests/support/on-x.py): its allowed actions and the sizes the window asks
// for, read with xprop as a user's tools read them. Elsewhere the cases that
// need it skip themselves.
#include "tests/support/Waits.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <gtest/gtest.h>

namespace testing_support {

inline bool OnXServer() { return QGuiApplication::platformName() == QLatin1String("xcb"); }

inline QString XProperty(const QWidget *window, const char *property)
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"),
                {QStringLiteral("-id"), QString::number(window->winId()), QString::fromLatin1(property)});
    xprop.waitForFinished();
    return QString::fromLocal8Bit(xprop.readAllStandardOutput());
}

// The window manager's _NET_WM_ACTION_... names it offers (RESIZE,
// MAXIMIZE_HORZ, ...); empty until it manages the window.
inline QSet<QString> AllowedActions(const QWidget *window)
{
    const QString text = XProperty(window, "_NET_WM_ALLOWED_ACTIONS");
    QSet<QString> actions;
    if (!text.contains(QLatin1Char('=')))
        return actions;
    for (const QString &action : text.section(QLatin1Char('='), 1).split(QLatin1Char(',')))
        actions.insert(action.trimmed().remove(QStringLiteral("_NET_WM_ACTION_")));
    return actions;
}

// Shows `window` and checks, once the window manager manages it, that it
// offers neither resize nor maximise and that the window asks for one size.
inline ::testing::AssertionResult OffersNoResize(QWidget *window)
{
    const std::string name = window->windowTitle().toStdString();
    window->show();
    if (!WaitUntil([&] { return !AllowedActions(window).isEmpty(); }))
        return ::testing::AssertionFailure() << '"' << name << "\" was not managed";
    const QSet<QString> actions = AllowedActions(window);
    for (const char *offer : {"RESIZE", "MAXIMIZE_HORZ", "MAXIMIZE_VERT"})
        if (actions.contains(QString::fromLatin1(offer)))
            return ::testing::AssertionFailure() << '"' << name << "\" is offered " << offer;
    const QString hints = XProperty(window, "WM_NORMAL_HINTS");
    const auto size = [&](const char *kind) {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("specified %1 size: (\\d+) by (\\d+)").arg(QLatin1String(kind)))
                .match(hints);
        return m.hasMatch() ? m.captured(1) + QLatin1Char('x') + m.captured(2) : QString();
    };
    if (size("minimum").isEmpty() || size("minimum") != size("maximum"))
        return ::testing::AssertionFailure() << '"' << name << "\" asks for sizes from " << size("minimum").toStdString()
                                             << " to " << size("maximum").toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace testing_support
