/*
 * Plays the far end of a serial line on a pseudo-terminal: the master side is this peer, and the
 * slave's path is what the link opens as its port. Non-blocking I/O on the master is driven by two
 * socket notifiers, so a Qt event loop must be processing events for reads and queued writes to
 * happen. ReadMaster drains the master into received_ and hands each piece to the handler; Send
 * queues bytes in pending_ and WriteMore drains them, arming the write notifier only while bytes
 * remain. Vanish closes the master and drops both notifiers, after which nothing more is read or
 * written.
 */
#include "PtyPeer.h"
#include "support/Waits.h"

#include <QDeadlineTimer>
#include <QThread>
#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {

PtyPeer::PtyPeer()
{
    // Non-blocking, so the loops in ReadMaster and WriteMore end on EAGAIN instead of stalling the
    // event loop.
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    // grantpt and unlockpt must succeed before the slave can be opened.
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0)
        throw std::runtime_error("no pseudo-terminal");
    device_ = QString::fromLocal8Bit(ptsname(master_));
    slave_ = ::open(ptsname(master_), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (slave_ < 0)
        throw std::runtime_error("pseudo-terminal slave does not open");
    termios raw{};
    tcgetattr(slave_, &raw);
    // Raw mode turns off echo, line editing and CR/LF translation, so bytes cross the line
    // unchanged.
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
    readNotifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
    QObject::connect(readNotifier_.get(), &QSocketNotifier::activated, [this] { ReadMaster(); });
    writeNotifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Write);
    // Starts off because the master is nearly always writable; left on, it would fire on every
    // pass of the event loop.
    writeNotifier_->setEnabled(false);
    QObject::connect(writeNotifier_.get(), &QSocketNotifier::activated, [this] { WriteMore(); });
}

PtyPeer::~PtyPeer()
{
    Vanish();
    if (slave_ >= 0)
        ::close(slave_);
}

void PtyPeer::Answer(const QByteArray &command, const QByteArray &reply)
{
    // Installs itself through OnReceived, so it replaces any handler set earlier. A command split
    // across two reads is not matched, since each piece is tested alone.
    OnReceived([this, command, reply](const QByteArray &piece) {
        if (piece.contains(command))
            Send(reply);
    });
}

void PtyPeer::ReadMaster()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        // Zero or -1 (EAGAIN once drained, or the line gone) ends the loop.
        if (n <= 0)
            break;
        const QByteArray piece(buffer, static_cast<qsizetype>(n));
        received_ += piece;
        if (handler_)
            handler_(piece);
    }
}

void PtyPeer::Send(const QByteArray &bytes)
{
    pending_ += bytes;
    WriteMore();
}

void PtyPeer::WriteMore()
{
    while (master_ >= 0 && !pending_.isEmpty()) {
        const ssize_t n = ::write(master_, pending_.constData(), static_cast<size_t>(pending_.size()));
        // A full line buffer refuses the write; the rest stays pending until the write notifier
        // fires.
        if (n <= 0)
            break;
        written_ += n;
        pending_.remove(0, n);
    }
    // The notifier is absent after Vanish, and it stays armed only while master_ is open and bytes
    // are pending.
    if (writeNotifier_)
        writeNotifier_->setEnabled(master_ >= 0 && !pending_.isEmpty());
}

void PtyPeer::SendSettled(const QByteArray &bytes)
{
    // Bytes already waiting are counted first, so only the new ones are awaited.
    const int before = Waiting();
    Send(bytes);
    // The line moves the bytes to the port's side a moment after the write
    // (the kernel does it on its own, no event of ours is needed).
    const QDeadlineTimer guard(kGuardMs);
    // Polls every 200 µs and gives up after kGuardMs without reporting whether the bytes arrived.
    while (Waiting() < before + bytes.size() && !guard.hasExpired())
        QThread::usleep(200);
}

int PtyPeer::Waiting() const
{
    int waiting = 0;
    // A failed ioctl leaves waiting at 0.
    ioctl(slave_, FIONREAD, &waiting);
    return waiting;
}

int PtyPeer::Unread() const
{
    int unread = 0;
    ioctl(master_, FIONREAD, &unread);
    return unread;
}

int PtyPeer::LineRate() const
{
    termios line{};
    if (tcgetattr(slave_, &line) != 0)
        return 0;
    // Rates outside this list come back as 0.
    switch (cfgetospeed(&line)) {
    case B1200:
        return 1200;
    case B2400:
        return 2400;
    case B4800:
        return 4800;
    case B9600:
        return 9600;
    case B19200:
        return 19200;
    case B38400:
        return 38400;
    case B57600:
        return 57600;
    case B115200:
        return 115200;
    default:
        return 0;
    }
}

void PtyPeer::Vanish()
{
    // The notifiers go before the descriptor closes, so none watches a closed fd; master_ = -1
    // makes a second Vanish close nothing.
    readNotifier_.reset();
    writeNotifier_.reset();
    if (master_ >= 0)
        ::close(master_);
    master_ = -1;
}

} // namespace testing_support
