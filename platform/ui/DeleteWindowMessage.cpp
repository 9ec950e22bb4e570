/*
 * Recognises the X window manager's close request among native events. The constructor interns the
 * two atoms once over the application's xcb connection, and WindowToClose matches each xcb event
 * against them, giving the target X window or 0.
 */
#include "platform/ui/DeleteWindowMessage.h"

#include <QGuiApplication>
#include <cstdlib>
#include <xcb/xcb.h>

namespace platform {
namespace {

quint32 Atom(xcb_connection_t *connection, const char *name)
{
    // only_if_exists is 1: an atom no client has created is not made, and the reply's atom is then
    // 0.
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, uint16_t(qstrlen(name)), name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const quint32 atom = reply ? reply->atom : 0;
    // xcb allocates the reply with malloc and the caller frees it; free of a null reply does
    // nothing.
    std::free(reply);
    return atom;
}

} // namespace

DeleteWindowMessages::DeleteWindowMessages()
{
    auto *x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    // Off X both atoms stay 0, so OnX is false and WindowToClose rejects every event.
    if (!x11 || !x11->connection())
        return;
    protocols_ = Atom(x11->connection(), "WM_PROTOCOLS");
    deleteWindow_ = Atom(x11->connection(), "WM_DELETE_WINDOW");
}

quint32 DeleteWindowMessages::WindowToClose(const QByteArray &eventType, const void *message) const
{
    if (deleteWindow_ == 0 || eventType != "xcb_generic_event_t")
        return 0;
    const auto *event = static_cast<const xcb_generic_event_t *>(message);
    // The top bit of response_type marks an event another client sent; masking it lets a sent
    // client message match too.
    if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
        return 0;
    const auto *client = static_cast<const xcb_client_message_event_t *>(message);
    // A WM_PROTOCOLS message carries 32-bit data whose first word names the protocol; any other
    // protocol is no close.
    if (client->format != 32 || client->type != protocols_ || client->data.data32[0] != deleteWindow_)
        return 0;
    return client->window;
}

} // namespace platform
