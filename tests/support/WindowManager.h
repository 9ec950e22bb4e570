#pragma once
// What the window manager offers a window of this test, on a real X server
// (tests/support/on-x.py): its allowed actions and the sizes the window asks
// for, read with xprop as a user's tools read them. Elsewhere the cases that
// need it skip themselves.
#include "tests/support/Waits.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <array>
#include <cmath>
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

// The window's frame on the screen as X has it (the window and the
// decoration the window manager drew around it), once the window manager
// manages the window; an empty rectangle when it does not.
inline QRect XFrame(const QWidget *window)
{
    // Mapped once the window manager has framed it (it holds the map
    // request until then), and its frame extents set.
    QString info;
    QString extents;
    const auto managed = [&] {
        QProcess xwininfo;
        xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
        xwininfo.waitForFinished();
        info = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
        extents = XProperty(window, "_NET_FRAME_EXTENTS");
        return info.contains(QStringLiteral("IsViewable")) && extents.contains(QLatin1Char('='));
    };
    if (!WaitUntil(managed))
        return {};
    const QStringList sides = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    const auto value = [&](const char *key) {
        return QRegularExpression(QLatin1String(key) + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
    };
    if (sides.size() != 4)
        return {};
    const int left = sides[0].trimmed().toInt(), right = sides[1].trimmed().toInt();
    const int top = sides[2].trimmed().toInt(), bottom = sides[3].trimmed().toInt();
    return {value("Absolute upper-left X") - left, value("Absolute upper-left Y") - top,
            value("Width") + left + right, value("Height") + top + bottom};
}

// The frame of `window` on X at two showings, hidden in between: where it
// first stands and where it stands later.
inline std::array<QRect, 2> FramesAtTwoShowings(QWidget *window)
{
    std::array<QRect, 2> frames;
    for (QRect &frame : frames) {
        window->show();
        frame = XFrame(window);
        window->hide();
        WaitUntil([&] { return !window->isVisible(); });
    }
    return frames;
}

// The primary screen's work area as X has it (_NET_WORKAREA), in the
// screen's pixels as XFrame gives frames (Qt's own are scaled); an empty
// rectangle until the window manager tells it.
inline QRect XWorkArea()
{
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    xprop.waitForFinished();
    const QStringList values =
        QString::fromLocal8Bit(xprop.readAllStandardOutput()).section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (values.size() < 4)
        return {};
    return {values[0].trimmed().toInt(), values[1].trimmed().toInt(), values[2].trimmed().toInt(),
            values[3].trimmed().toInt()};
}

// A point of Qt's (scaled) pixels in the screen's pixels, as X has it.
inline QPoint InScreenPixels(const QPoint &point, const QWidget *window)
{
    return (QPointF(point) * window->devicePixelRatioF()).toPoint();
}

// `frame` is centred on `centre` within 3 pixels each way.
inline ::testing::AssertionResult CentredOn(const QRect &frame, const QPointF &centre)
{
    const QPointF own(frame.x() + frame.width() / 2.0, frame.y() + frame.height() / 2.0);
    if (!frame.isEmpty() && std::abs(own.x() - centre.x()) <= 3 && std::abs(own.y() - centre.y()) <= 3)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "the frame " << frame.width() << "x" << frame.height() << " at "
                                         << frame.x() << "," << frame.y() << " has its centre at " << own.x()
                                         << "," << own.y() << ", not at " << centre.x() << "," << centre.y();
}

// The centre of a frame or of the screen's work area, to the half pixel.
inline QPointF CentreOf(const QRect &area) { return {area.x() + area.width() / 2.0, area.y() + area.height() / 2.0}; }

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
