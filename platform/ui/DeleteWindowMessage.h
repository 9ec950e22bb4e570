#pragma once
// The window manager's close as it reaches this program on X: the
// WM_DELETE_WINDOW client message (of type WM_PROTOCOLS) it sends a window
// for its close button.
#include <QByteArray>
#include <QtGlobal>

namespace platform {

class DeleteWindowMessages {
public:
    // Takes the X atoms from the application's X connection; off X it
    // recognises nothing.
    DeleteWindowMessages();

    bool OnX() const { return deleteWindow_ != 0; }
    // The X window that a native event (as a native event filter gets it)
    // asks to close; 0 when it is no WM_DELETE_WINDOW message.
    quint32 WindowToClose(const QByteArray &eventType, const void *message) const;

private:
    quint32 protocols_ = 0;    // the X atoms WM_PROTOCOLS
    quint32 deleteWindow_ = 0; // and WM_DELETE_WINDOW; 0 off X
};

} // namespace platform
