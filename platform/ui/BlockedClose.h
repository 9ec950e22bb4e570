#pragma once
// A window manager's close is never lost, and never overrides an answer.
//
// While a modal window shows (a splash, a question), Qt drops the close that
// the window manager sends to a window the modal one blocks: the user closed
// the main window during the start-up's splash and nothing happened, not even
// the question whether to close. The window system's own close of a blocked
// window (WM_DELETE_WINDOW on X) is kept here instead and carried out as
// that window's close (its close handler runs as for any close, and asks its
// own questions) once nothing blocks it any more: after the splash, after
// the question has its answer.
//
// A close that came while a question was open (a window's latest close
// counts) and is refused (No, Cancel) is dropped with that answer: the user said No to what was asked, whether
// that was the close's own question or a Cancel, and closing after all would
// do what the answer refused (end an upload the user chose to let run).
#include "platform/MessageService.h"
#include "platform/ui/DeleteWindowMessage.h"

#include <QAbstractNativeEventFilter>
#include <QObject>
#include <QPointer>
#include <QWindow>
#include <cstdint>
#include <vector>

namespace platform {

// Created once in a window program, after the application object, for the
// program's life.
class KeepBlockedCloses : public QObject, public QAbstractNativeEventFilter, public MessageObserver {
public:
    KeepBlockedCloses();
    ~KeepBlockedCloses() override;
    KeepBlockedCloses(const KeepBlockedCloses &) = delete;
    KeepBlockedCloses &operator=(const KeepBlockedCloses &) = delete;

    // True while a kept close is carried out (inside the window's close
    // handler): the question it came during was answered with a Yes or an
    // OK, and what that answer asked for may still be under way. A window
    // busy with it closes once it is done, not before (a download the user
    // just let go on is not cut), through its close handler as ever.
    static bool CarryingOutKeptClose();

    bool nativeEventFilter(const QByteArray &eventType, void *message, qintptr *result) override;
    void BoxOpened() override;
    void BoxClosed(bool refused) override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // A blocked window the window manager asked to close, and when (in the
    // order of closes and boxes opened).
    struct Kept {
        QPointer<QWindow> window;
        uint64_t arrived = 0;
    };

    bool IsBlocked(const QWindow *window) const;
    bool IsKept(const QWindow *window) const;
    void Unkeep(const QWindow *window);
    void CloseWhenFree(QWindow *window);

    DeleteWindowMessages closes_;
    std::vector<QPointer<QWindow>> blocked_;
    std::vector<Kept> pending_;
    std::vector<uint64_t> boxesOpen_; // when each box that shows now opened, the last one last
    uint64_t events_ = 0;             // closes kept and boxes opened so far
    MessageObserver *previousObserver_ = nullptr;
};

} // namespace platform
