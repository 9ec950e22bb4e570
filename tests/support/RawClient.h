#pragma once
// A small raw terminal client of the tests' own: it talks to the simulated
// tool (or a relay in front of it) the way the field program does, with no
// code of the programs under test.
#include <QByteArray>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace testing_support {

class RawClient {
public:
    // Guards against a hang only; no test asserts on time.
    static constexpr int kGuardMs = 60000;

    explicit RawClient(const QByteArray &path) { fd_ = ::open(path.constData(), O_RDWR | O_NOCTTY | O_CLOEXEC); }
    ~RawClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawClient(const RawClient &) = delete;
    RawClient &operator=(const RawClient &) = delete;

    bool IsOpen() const { return fd_ >= 0; }
    void SetSpeed(speed_t speed)
    {
        termios t {};
        tcgetattr(fd_, &t);
        cfmakeraw(&t);
        cfsetspeed(&t, speed);
        tcsetattr(fd_, TCSANOW, &t);
    }
    void Send(const QByteArray &bytes)
    {
        ASSERT_EQ(::write(fd_, bytes.constData(), size_t(bytes.size())), bytes.size());
    }
    // Reads until `end` arrives (included); empty when the line stays silent.
    QByteArray ReadUntil(char end)
    {
        QByteArray got;
        for (;;) {
            pollfd p {fd_, POLLIN, 0};
            if (::poll(&p, 1, kGuardMs) <= 0)
                return got;
            char buffer[4096];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                return got;
            got.append(buffer, n);
            if (got.contains(end) && got.endsWith(end))
                return got;
        }
    }

private:
    int fd_ = -1;
};

} // namespace testing_support
