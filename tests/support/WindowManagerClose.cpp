/*
 * Closes a window the way the window manager's close button does, and reports whether the close
 * request came back to this program. CloseByWindowManager installs a native event filter that sets
 * a flag when a WM_DELETE_WINDOW for the window's X id goes by, asks wmctrl to close the window,
 * lets events run until the flag is set, and then removes the filter.
 */
#include "support/WindowManagerClose.h"

#include "platform/ui/DeleteWindowMessage.h"
#include "support/Waits.h"

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QProcess>

namespace testing_support {
namespace {

// Sees the WM_DELETE_WINDOW client message for one window go by.
class DeleteWindowSeen : public QAbstractNativeEventFilter {
public:
    DeleteWindowSeen(const platform::DeleteWindowMessages &closes, quint32 window) : closes_(closes), window_(window)
    {
    }

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *) override
    {
        if (closes_.WindowToClose(eventType, message) == window_)
            seen = true;
        // Returning false passes the message on to Qt, so the window's own close handling still
        // runs.
        return false;
    }

    bool seen = false;

private:
    const platform::DeleteWindowMessages &closes_;
    quint32 window_;
};

} // namespace

bool CloseByWindowManager(const QWidget *window)
{
    const platform::DeleteWindowMessages closes;
    if (!closes.OnX())
        return false;
    DeleteWindowSeen watch(closes, quint32(window->winId()));
    qApp->installNativeEventFilter(&watch);
    const bool asked = QProcess::execute(QStringLiteral("wmctrl"),
                                         {QStringLiteral("-i"), QStringLiteral("-c"), QString::number(window->winId())})
        == 0;
    // When wmctrl fails, no wait happens and the call returns false at once rather than after the
    // guard.
    const bool came = asked && WaitUntil([&watch] { return watch.seen; });
    qApp->removeNativeEventFilter(&watch);
    return came;
}

} // namespace testing_support
