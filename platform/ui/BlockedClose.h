#pragma once
// A window manager's close is never lost.
//
// While a modal window shows (a splash, a question), Qt drops the close that
// the window manager sends to a window the modal one blocks: the user closed
// the main window during the start-up's splash and nothing happened, not even
// the question whether to close. The window system's own close of a blocked
// window (WM_DELETE_WINDOW on X) is kept here instead and carried out as
// that window's close (its close handler runs as for any close) once nothing
// blocks it any more: after the splash, after the question has its answer.
#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <vector>

namespace platform {

// Created once in a window program, after the application object, for the
// program's life.
class KeepBlockedCloses : public QObject, public QAbstractNativeEventFilter {
public:
    KeepBlockedCloses();
    ~KeepBlockedCloses() override;
    KeepBlockedCloses(const KeepBlockedCloses &) = delete;
    KeepBlockedCloses &operator=(const KeepBlockedCloses &) = delete;

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool IsBlocked(const QWindow *window) const;
    void CloseWhenFree(QWindow *window);

    quint32 protocols_ = 0;    // the X atoms WM_PROTOCOLS
    quint32 deleteWindow_ = 0; // and WM_DELETE_WINDOW; 0 off X
    std::vector<QPointer<QWindow>> blocked_;
    std::vector<QPointer<QWindow>> pending_; // blocked windows the window manager asked to close
};

} // namespace platform
