#include "platform/ui/KeyRepeat.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <unordered_map>

namespace platform {
namespace {

// Notes the time of every key release the program receives, before any
// other filter of the application can take it (filters installed later run
// first: those that take keys ask IsKeyRepeat themselves).
class ReleaseTimes : public QObject {
public:
    ReleaseTimes()
    {
        pairsByTime_ = QGuiApplication::platformName() == QLatin1String("xcb");
        if (QCoreApplication *app = QCoreApplication::instance())
            app->installEventFilter(this);
    }

    bool IsRepeat(const QKeyEvent *event)
    {
        if (event->isAutoRepeat())
            return true;
        if (!pairsByTime_ || event->timestamp() == 0)
            return false;
        const quint32 key = Identity(event);
        if (event->type() == QEvent::KeyRelease) {
            released_[key] = event->timestamp();
            return false;
        }
        const auto last = released_.find(key);
        return last != released_.end() && last->second == event->timestamp();
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::KeyRelease)
            IsRepeat(static_cast<QKeyEvent *>(event));
        return false;
    }

private:
    static quint32 Identity(const QKeyEvent *event)
    {
        return event->nativeScanCode() != 0 ? event->nativeScanCode() : quint32(event->key()) | 0x80000000u;
    }

    bool pairsByTime_ = false;
    std::unordered_map<quint32, quint64> released_;
};

} // namespace

bool IsKeyRepeat(const QKeyEvent *event)
{
    static ReleaseTimes *const times = new ReleaseTimes; // for the program's life
    return times->IsRepeat(event);
}

} // namespace platform
