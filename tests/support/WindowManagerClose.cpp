#include "support/WindowManagerClose.h"

#include "support/Waits.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QProcess>
#include <cstdlib>
#include <xcb/xcb.h>

namespace testing_support {
namespace {

// Sees the WM_DELETE_WINDOW client message for one window go by.
class DeleteWindowSeen : public QAbstractNativeEventFilter {
public:
    DeleteWindowSeen(xcb_window_t window, xcb_atom_t deleteWindow) : window_(window), deleteWindow_(deleteWindow) {}

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto *event = static_cast<const xcb_generic_event_t *>(message);
        if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
            return false;
        const auto *client = static_cast<const xcb_client_message_event_t *>(message);
        if (client->window == window_ && client->format == 32 && client->data.data32[0] == deleteWindow_)
            seen = true;
        return false;
    }

    bool seen = false;

private:
    xcb_window_t window_;
    xcb_atom_t deleteWindow_;
};

xcb_atom_t DeleteWindowAtom(xcb_connection_t *connection)
{
    const char name[] = "WM_DELETE_WINDOW";
    const xcb_intern_atom_cookie_t cookie = xcb_intern_atom(connection, 1, sizeof name - 1, name);
    xcb_intern_atom_reply_t *reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const xcb_atom_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

} // namespace

bool CloseByWindowManager(const QWidget *window)
{
    auto *x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->connection())
        return false;
    DeleteWindowSeen watch(xcb_window_t(window->winId()), DeleteWindowAtom(x11->connection()));
    qApp->installNativeEventFilter(&watch);
    const bool asked = QProcess::execute(QStringLiteral("wmctrl"),
                                         {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window->winId())})
        == 0;
    const bool came = asked && WaitUntil([&watch] { return watch.seen; });
    qApp->removeNativeEventFilter(&watch);
    return came;
}

} // namespace testing_support
