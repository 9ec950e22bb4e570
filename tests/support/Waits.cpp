#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QThread>

namespace testing_support {

bool WaitUntil(const std::function<bool()> &done, int guardMs)
{
    const QDeadlineTimer guard(guardMs);
    while (!done()) {
        if (guard.hasExpired())
            return false;
        // What is awaited may come from outside the event loop (a file, another
        // process): look again after a short rest.
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::msleep(2);
    }
    return true;
}

} // namespace testing_support
