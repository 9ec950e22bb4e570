#pragma once
// What the window manager offers a window of this test, on a real X server
// (tests/support/on-x.py): its allowed actions and the sizes the window asks
// for, read with xprop as a user's tools read them. Elsewhere the cases that
// need it skip themselves.
#include "tests/support/Waits.h"

#include <QAbstractButton>
#include <QGuiApplication>
#include <QProcess>
#include <QRect>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <QWindow>
#include <functional>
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

// The window's frame and the window itself (its client area) on the screen
// as X has them now, once the window manager manages the window; empty
// rectangles while it does not. Asks without waiting (and lets no event run).
inline std::array<QRect, 2> XFrameAndClientNow(const QWidget *window)
{
    // Mapped once the window manager has framed it (it holds the map
    // request until then), and its frame extents set.
    QProcess xwininfo;
    xwininfo.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window->winId())});
    xwininfo.waitForFinished();
    const QString info = QString::fromLocal8Bit(xwininfo.readAllStandardOutput());
    const QString extents = XProperty(window, "_NET_FRAME_EXTENTS");
    if (!info.contains(QStringLiteral("IsViewable")) || !extents.contains(QLatin1Char('=')))
        return {};
    const QStringList sides = extents.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    const auto value = [&](const char *key) {
        return QRegularExpression(QLatin1String(key) + QStringLiteral(":\\s+(-?\\d+)")).match(info).captured(1).toInt();
    };
    if (sides.size() != 4)
        return {};
    const int left = sides[0].trimmed().toInt(), right = sides[1].trimmed().toInt();
    const int top = sides[2].trimmed().toInt(), bottom = sides[3].trimmed().toInt();
    const QRect client(value("Absolute upper-left X"), value("Absolute upper-left Y"), value("Width"), value("Height"));
    return {client.adjusted(-left, -top, right, bottom), client};
}

// The window's frame on the screen as X has it (the window and the
// decoration the window manager drew around it), once the window manager
// manages the window; an empty rectangle when it does not.
inline QRect XFrame(const QWidget *window)
{
    std::array<QRect, 2> frame;
    if (!WaitUntil([&] { return !(frame = XFrameAndClientNow(window))[0].isEmpty(); }))
        return {};
    return frame[0];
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

// Every button of the shown top-level `window` that it shows can be seen
// whole on the primary screen's work area, inside the window (each scrolled
// to first where it lies in a scroll area), and the window's frame stands on
// the work area. Names what cannot be reached, with its place.
inline ::testing::AssertionResult EveryButtonReachable(QWidget *window)
{
    const std::string name = window->windowTitle().toStdString();
    const QRect work = XWorkArea();
    if (XFrame(window).isEmpty() || work.isEmpty())
        return ::testing::AssertionFailure() << '"' << name << "\" was not managed";
    // Once X has the window where and as large as the program put it last
    // (a move or a growth the window manager has not carried out yet).
    const qreal ratio = window->devicePixelRatioF();
    std::array<QRect, 2> placed;
    const auto settled = [&] {
        placed = XFrameAndClientNow(window);
        const QRect asked(((QPointF(window->geometry().topLeft())) * ratio).toPoint(),
                          (QSizeF(window->geometry().size()) * ratio).toSize());
        return !placed[1].isEmpty() && (placed[1].topLeft() - asked.topLeft()).manhattanLength() <= 2 &&
               std::abs(placed[1].width() - asked.width()) <= 2 && std::abs(placed[1].height() - asked.height()) <= 2;
    };
    const auto text = [](const QRect &r) {
        return std::to_string(r.width()) + "x" + std::to_string(r.height()) + " at " + std::to_string(r.x()) + "," +
               std::to_string(r.y());
    };
    if (!WaitUntil(settled))
        return ::testing::AssertionFailure() << '"' << name << "\" does not stand where the program put it: X has it "
                                             << text(placed[1]) << ", the program " << text(window->geometry());
    const auto [frame, client] = placed;
    if (!work.contains(frame))
        return ::testing::AssertionFailure() << '"' << name << "\": the frame " << text(frame)
                                             << " is not within the work area " << text(work);
    std::string unreachable;
    for (QAbstractButton *button : window->findChildren<QAbstractButton *>()) {
        if (button->window() != window || !button->isVisibleTo(window))
            continue;
        bool inView = true;
        for (QWidget *up = button->parentWidget(); up && up != window; up = up->parentWidget())
            if (auto *scroll = qobject_cast<QScrollArea *>(up)) {
                scroll->ensureWidgetVisible(button, 0, 0);
                const QRect view = scroll->viewport()->rect();
                inView = inView && view.contains(QRect(button->mapTo(scroll->viewport(), QPoint(0, 0)), button->size()));
            }
        const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
        const QRect onScreen(client.topLeft() + (QPointF(inWindow.topLeft()) * ratio).toPoint(),
                             (QSizeF(inWindow.size()) * ratio).toSize());
        // Within a pixel of rounding.
        if (!inView || !client.adjusted(-1, -1, 1, 1).contains(onScreen) || !work.adjusted(-1, -1, 1, 1).contains(onScreen))
            unreachable += " \"" + button->text().toStdString() + "\" (" + button->objectName().toStdString() + ") " +
                           text(onScreen) + (inView ? "" : " out of its scroll area's view") + ";";
    }
    if (!unreachable.empty())
        return ::testing::AssertionFailure() << '"' << name << "\" in " << text(client) << " on the work area "
                                             << text(work) << ": cannot reach" << unreachable;
    return ::testing::AssertionSuccess();
}

// While it lives, calls `exposed` once, when the top-level `window` (its
// native window made) is first shown on the screen (its first expose event),
// before anything that follows gets a turn.
class FirstExposure : public QObject {
public:
    FirstExposure(QWidget *window, std::function<void()> exposed) : exposed_(std::move(exposed))
    {
        window->winId();
        window->windowHandle()->installEventFilter(this);
    }
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::Expose && exposed_ && static_cast<QWindow *>(watched)->isExposed()) {
            exposed_();
            exposed_ = nullptr;
        }
        return false;
    }

private:
    std::function<void()> exposed_;
};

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
