/*
 * Detects that the clock was set or that the computer slept, on Linux. The constructor arms a
 * nonblocking realtime timerfd with cancel-on-set and watches it with a socket notifier. When a
 * clock setting cancels the timer, OnTimer re-arms it and calls ClockWasSet, which runs Poll
 * before the clock-change callback. Poll compares the time slept with its previous look and, after
 * a sleep, calls the sleep and then the wake callbacks. If the timerfd cannot be created, no
 * notifier exists and only Poll gives notices.
 */
#include "platform/ClockNotices.h"

#include <QSocketNotifier>
#include <cerrno>
#include <limits>
#include <ctime>
#include <sys/timerfd.h>
#include <unistd.h>

namespace platform {

namespace {

// A sleep shorter than this is no sleep (scheduling and clock read jitter).
constexpr int64_t kLeastSleepMs = 2000;

int64_t Milliseconds(clockid_t id)
{
    timespec ts{};
    if (clock_gettime(id, &ts) != 0)
        return 0;
    // For example, 12 s and 345678901 ns become 12345 ms. A failed read gives 0.
    return int64_t(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

} // namespace

int64_t BootTimeMs() { return Milliseconds(CLOCK_BOOTTIME); }

// For example, a boot-time of 10000000 ms and a monotonic time of 9400000 ms mean 600000 ms were
// slept.
int64_t SleptSinceBootMs() { return Milliseconds(CLOCK_BOOTTIME) - Milliseconds(CLOCK_MONOTONIC); }

ClockNotices::ClockNotices(std::function<void()> onClockChange, std::function<void()> onSleep,
                           std::function<void()> onWake)
    : SleptMs(SleptSinceBootMs), onClockChange_(std::move(onClockChange)), onSleep_(std::move(onSleep)),
      onWake_(std::move(onWake))
{
    fd_ = timerfd_create(CLOCK_REALTIME, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd_ < 0)
        return;
    Arm();
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { OnTimer(); });
}

ClockNotices::~ClockNotices()
{
    notifier_.reset();
    if (fd_ >= 0)
        ::close(fd_);
}

void ClockNotices::Arm()
{
    // An expiry that never comes: the timer is only there to be cancelled.
    itimerspec farExpiry{};
    // Half the largest time_t puts the absolute expiry far in the future.
    farExpiry.it_value.tv_sec = std::numeric_limits<time_t>::max() / 2;
    // On failure the descriptor is closed and set to -1, so ClockChangeArmed reports false.
    if (timerfd_settime(fd_, TFD_TIMER_ABSTIME | TFD_TIMER_CANCEL_ON_SET, &farExpiry, nullptr) != 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

void ClockNotices::OnTimer()
{
    uint64_t expirations = 0;
    const ssize_t got = ::read(fd_, &expirations, sizeof expirations);
    // Only ECANCELED means the clock was set, and other read results are ignored. The timer is
    // re-armed before the notice so that the next setting is caught.
    if (got < 0 && errno == ECANCELED) {
        Arm();
        ClockWasSet();
    }
}

void ClockNotices::ClockWasSet()
{
    Poll();
    if (onClockChange_)
        onClockChange_();
}

void ClockNotices::Poll()
{
    const int64_t slept = SleptMs ? SleptMs() : 0;
    // The first look only records a baseline, because lastSlept_ starts at -1. For example, a
    // previous value of 5000 and a current one of 9000 give growth of 4000 ≥ 2000, which counts as
    // a wake; growth of 1500 does not.
    const bool woke = lastSlept_ >= 0 && slept - lastSlept_ >= kLeastSleepMs;
    lastSlept_ = slept;
    if (!woke)
        return;
    if (onSleep_)
        onSleep_();
    if (onWake_)
        onWake_();
}

} // namespace platform
