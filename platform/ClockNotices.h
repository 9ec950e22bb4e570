#pragma once
// The computer's clock-change and sleep notices on Linux.
//
// Clock change: a timerfd on the realtime clock armed with cancel-on-set; the
// kernel cancels it (the read fails with ECANCELED) whenever the clock is set
// (by hand, by a time daemon's step), and it is armed again at once.
// Sleep: the boot-time clock runs on through a suspend while the monotonic
// clock stops, so a growth of their difference between two looks means the
// computer slept in between. Linux gives no notice before the sleep: both
// notices are given after the wake, the sleep one first.
//
// The kernel cancels the clock-change timer on every resume, so the
// clock-change notice of a wake may come before the caller's next look.
// Every clock-change notice therefore looks for a sleep first: a wake is
// always told before the clock change it brought.
//
// The notices come on the thread that created the object (a socket notifier
// for the timerfd; Poll from the caller's 1-second tick).
#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace platform {

class ClockNotices {
public:
    ClockNotices(std::function<void()> onClockChange, std::function<void()> onSleep,
                 std::function<void()> onWake);
    ~ClockNotices();
    ClockNotices(const ClockNotices &) = delete;
    ClockNotices &operator=(const ClockNotices &) = delete;

    // True while the clock-change timer is armed.
    bool ClockChangeArmed() const { return fd_ >= 0; }
    // Boot-time minus monotonic clock in milliseconds: the time slept since
    // the computer started. Replaceable for tests.
    std::function<int64_t()> SleptMs;
    // Looks for a sleep since the last look.
    void Poll();
    // The clock was set: looks for a sleep, then gives the clock-change
    // notice. The cancelled timer calls it; tests call it in its place.
    void ClockWasSet();

private:
    void Arm();
    void OnTimer();

    std::function<void()> onClockChange_, onSleep_, onWake_;
    int fd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    int64_t lastSlept_ = -1;
};

// Boot-time minus monotonic clock in milliseconds (0 when unreadable).
int64_t SleptSinceBootMs();
// The boot-time clock in milliseconds: the time since the computer started,
// its sleeps included, which no setting of the computer clock moves (0 when
// unreadable).
int64_t BootTimeMs();

} // namespace platform
