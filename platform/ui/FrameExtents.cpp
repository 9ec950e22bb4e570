#include "platform/ui/FrameExtents.h"

#include <QDeadlineTimer>
#include <QGuiApplication>
#include <QPoint>
#include <QScreen>
#include <QWindow>
#include <QThread>
#include <QWidget>
#include <cstdlib>
#include <memory>
#include <xcb/xcb.h>

namespace platform {
namespace {

// Only bounds the wait for a window manager that says it answers and does not.
constexpr int kAnswerLimitMs = 1000;

template <typename T>
using Reply = std::unique_ptr<T, decltype(&std::free)>;

xcb_atom_t Atom(xcb_connection_t *connection, const char *name)
{
    const Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(qstrlen(name)), name), nullptr),
        &std::free);
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

// The window's _NET_FRAME_EXTENTS (left, right, top, bottom), when set.
std::optional<QMargins> Extents(xcb_connection_t *connection, xcb_window_t window, xcb_atom_t extents)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, window, extents, XCB_ATOM_CARDINAL, 0, 4), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 16)
        return std::nullopt;
    const auto *sides = static_cast<const uint32_t *>(xcb_get_property_value(reply.get()));
    return QMargins(int(sides[0]), int(sides[2]), int(sides[1]), int(sides[3]));
}

// The window `on` names in its _NET_SUPPORTING_WM_CHECK; none when it names none.
xcb_window_t CheckWindow(xcb_connection_t *connection, xcb_window_t on, xcb_atom_t check)
{
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection, xcb_get_property(connection, 0, on, check, XCB_ATOM_WINDOW, 0, 1), nullptr),
        &std::free);
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) != 4)
        return XCB_WINDOW_NONE;
    return *static_cast<const xcb_window_t *>(xcb_get_property_value(reply.get()));
}

// A window manager runs and names the request among what it supports. (What
// one that ended left on the root window says nothing: its check window,
// which names itself, went with it.)
bool Answers(xcb_connection_t *connection, xcb_window_t root, xcb_atom_t request)
{
    const xcb_atom_t check = Atom(connection, "_NET_SUPPORTING_WM_CHECK");
    const xcb_window_t running = CheckWindow(connection, root, check);
    if (running == XCB_WINDOW_NONE || CheckWindow(connection, running, check) != running)
        return false;
    const xcb_atom_t supported = Atom(connection, "_NET_SUPPORTED");
    const Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(connection,
                               xcb_get_property(connection, 0, root, supported, XCB_ATOM_ATOM, 0, 4096), nullptr),
        &std::free);
    if (!reply || reply->format != 32)
        return false;
    const auto *atoms = static_cast<const xcb_atom_t *>(xcb_get_property_value(reply.get()));
    const int count = xcb_get_property_value_length(reply.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (atoms[i] == request)
            return true;
    return false;
}

// Asks the window manager for the window's extents and waits for its answer
// (until `limit`): none when it gives none.
std::optional<QMargins> AskExtents(xcb_connection_t *connection, xcb_window_t root, xcb_window_t window,
                                   xcb_atom_t extents, xcb_atom_t request, const QDeadlineTimer &limit)
{
    xcb_delete_property(connection, window, extents);
    xcb_client_message_event_t message = {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = request;
    xcb_send_event(connection, 0, root, XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                   reinterpret_cast<const char *>(&message));
    xcb_flush(connection);
    // The answer is a property the window manager sets; Qt's own thread
    // reads the connection's events, so the property itself is looked at.
    while (!limit.hasExpired()) {
        if (const std::optional<QMargins> answer = Extents(connection, window, extents))
            return answer;
        QThread::msleep(2);
    }
    return std::nullopt;
}

// Where Qt has the top-level `window`, in the screen's pixels.
QPoint PlaceQtKnows(const QWidget *window)
{
    const QWindow *handle = window->windowHandle();
    const QScreen *screen = handle ? handle->screen() : nullptr;
    if (!screen)
        return window->geometry().topLeft();
    const QPoint origin = screen->geometry().topLeft();
    return origin + (handle->geometry().topLeft() - origin) * handle->devicePixelRatio();
}

// Puts the window that does not show where Qt has it, when it stands
// elsewhere: Qt sends no move to where it takes the window to be already.
void KeepPlace(xcb_connection_t *connection, xcb_window_t window, const QPoint &place)
{
    const Reply<xcb_get_geometry_reply_t> now(
        xcb_get_geometry_reply(connection, xcb_get_geometry(connection, window), nullptr), &std::free);
    if (!now || QPoint(now->x, now->y) == place)
        return;
    const uint32_t values[] = {uint32_t(place.x()), uint32_t(place.y())};
    xcb_configure_window(connection, window, XCB_CONFIG_WINDOW_X | XCB_CONFIG_WINDOW_Y, values);
    xcb_flush(connection);
}

} // namespace

std::optional<QMargins> WindowManagerFrame(QWidget *window)
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    xcb_connection_t *connection = x11 ? x11->connection() : nullptr;
    if (!connection || !window)
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    const xcb_atom_t extents = Atom(connection, "_NET_FRAME_EXTENTS");
    // A window on the screen has the extents of its frame; one that is not
    // may hold those of a frame it had (or none, all zero, once it went).
    const Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, id), nullptr), &std::free);
    if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED)
        if (const std::optional<QMargins> known = Extents(connection, id, extents))
            return known;
    const Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(connection, xcb_query_tree(connection, id), nullptr),
                                             &std::free);
    const xcb_atom_t request = Atom(connection, "_NET_REQUEST_FRAME_EXTENTS");
    if (!tree || !Answers(connection, tree->root, request))
        return std::nullopt;
    // A window just hidden may still get the empty extents of the frame it
    // lost (the window manager lets it go as it reads the unmapping, which
    // came before the request). The window manager reads in order: once it
    // has answered a first request, what it says to a second is the frame
    // (empty for a window it does not frame).
    const QDeadlineTimer limit(kAnswerLimitMs);
    std::optional<QMargins> answer = AskExtents(connection, tree->root, id, extents, request, limit);
    if (answer)
        answer = AskExtents(connection, tree->root, id, extents, request, limit);
    // The window manager may frame the window for a moment to measure the
    // frame and leave it elsewhere (openbox moves a scaled window to the
    // screen's corner); one hidden may stand where the window manager let
    // it go. It goes where Qt has it, which is where it shows.
    KeepPlace(connection, id, PlaceQtKnows(window));
    return answer;
}

} // namespace platform
