#include "toolsim/tool/PtyTransport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace toolsim {

namespace {

int BaudNumber(speed_t speed)
{
    switch (speed) {
    case B1200: return 1200;
    case B2400: return 2400;
    case B4800: return 4800;
    case B9600: return 9600;
    case B19200: return 19200;
    case B38400: return 38400;
    case B57600: return 57600;
    case B115200: return 115200;
    default: return 0;
    }
}

} // namespace

PtyTransport::~PtyTransport()
{
    if (slave_ >= 0)
        ::close(slave_);
    if (master_ >= 0)
        ::close(master_);
}

bool PtyTransport::Open(QString *error)
{
    master_ = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (master_ < 0 || grantpt(master_) != 0 || unlockpt(master_) != 0) {
        *error = QStringLiteral("Could not open a pseudo-terminal: ") + QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    const char *name = ptsname(master_);
    slave_ = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (slave_ < 0) {
        *error = QStringLiteral("Could not open the pseudo-terminal's port side");
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    termios raw {};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    cfsetspeed(&raw, B9600);
    tcsetattr(slave_, TCSANOW, &raw);
    return true;
}

int PtyTransport::LineBaud() const
{
    // A pseudo-terminal's master reports the settings of its port side.
    termios settings {};
    if (tcgetattr(master_, &settings) != 0)
        return 0;
    return BaudNumber(cfgetospeed(&settings));
}

void PtyTransport::Serve()
{
    for (;;) {
        pollfd fd {master_, short(POLLIN | (outgoing_.isEmpty() ? 0 : POLLOUT)), 0};
        if (::poll(&fd, 1, -1) < 0) {
            if (errno == EINTR)
                continue;
            std::_Exit(1);
        }
        if (fd.revents & POLLIN)
            ReadLine();
        if (!outgoing_.isEmpty())
            WriteLine();
    }
}

void PtyTransport::ReadLine()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0)
            return;
        outgoing_ += model_.Receive(QByteArrayView(buffer, n), LineBaud());
    }
}

void PtyTransport::WriteLine()
{
    while (!outgoing_.isEmpty()) {
        const ssize_t n = ::write(master_, outgoing_.constData(), size_t(outgoing_.size()));
        if (n <= 0)
            return; // the line is full: poll says when it takes more
        outgoing_.remove(0, n);
    }
}

} // namespace toolsim
