#pragma once
// What the serial link tells the operator of its port's events: a port that
// came or went, the open port's failure, and the main window's words on them.
//
// One event is one box: the texts that an event brings (the link's own and
// those of the windows that follow it) gather while it is handled (a Batch)
// and show together, in the order they came, under the gravest icon among
// them. A box never stands over a running wait of the link: while one runs,
// the notice is held (logged at once) and shows once the outermost wait has
// ended, so an exchange on a port that failed ends at once and says so,
// whatever the operator has not answered yet. Texts told while a notice is
// held join it.
#include "platform/MessageService.h"

#include <QObject>
#include <QStringList>
#include <functional>

class TPortNotices : public QObject {
    Q_OBJECT
public:
    // `waiting` tells whether a wait of the link runs now.
    explicit TPortNotices(std::function<bool()> waiting, QObject *parent = nullptr);

    // Adds `text` to the notice of the event being handled; outside a Batch
    // the notice shows at once (held while a wait runs).
    void Tell(const QString &text, platform::MessageIcon icon);
    // Texts held, not yet shown.
    qsizetype Held() const { return texts_.size(); }
    // An event is being handled (inside a Batch).
    bool Handling() const { return batches_ > 0; }
    // Holds the notice until Release: a later part of the event may still
    // come (the device of a line that hung up, seen gone at the next look).
    void Hold() { held_ = true; }
    void Release()
    {
        held_ = false;
        ShowOrHold();
    }
    // The outermost wait of the link has ended: a held notice shows as soon
    // as events are processed again (after the exchange has returned).
    void WaitEnded();

    // The handling of one event: what it tells shows as one box at its end.
    class Batch {
    public:
        explicit Batch(TPortNotices &notices) : notices_(notices) { ++notices_.batches_; }
        ~Batch()
        {
            if (--notices_.batches_ == 0)
                notices_.ShowOrHold();
        }
        Batch(const Batch &) = delete;
        Batch &operator=(const Batch &) = delete;

    private:
        TPortNotices &notices_;
    };

    // While it lives, the event being handled is the later part of one that
    // was told already (a port whose hang-up was told, seen gone): its texts
    // join that notice while it is held, and are only logged once it showed.
    class AlreadyTold {
    public:
        explicit AlreadyTold(TPortNotices &notices) : notices_(notices) { ++notices_.alreadyTold_; }
        ~AlreadyTold() { --notices_.alreadyTold_; }
        AlreadyTold(const AlreadyTold &) = delete;
        AlreadyTold &operator=(const AlreadyTold &) = delete;

    private:
        TPortNotices &notices_;
    };

private:
    void ShowOrHold();
    void ShowHeld();

    std::function<bool()> waiting_;
    QStringList texts_;
    platform::MessageIcon icon_ = platform::MessageIcon::Information;
    int batches_ = 0;
    int alreadyTold_ = 0;
    bool posted_ = false;
    bool held_ = false;
};
