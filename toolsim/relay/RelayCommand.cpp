/*
 * Stands between a program and the simulated tool's port. It opens a pseudo-terminal whose port
 * side's path it prints for the program to use. Bytes from the program pass to the port unchanged.
 * Bytes from the port go through LineDamage, or wait behind a stall, before being queued for the
 * program. A single poll loop serves the master, the port and, while there are further ports,
 * standard input, where each line moves the relay to the next port. The process ends with _Exit
 * when the port side reports end or failure, or once a hang-up is reached and the program has read
 * everything before it.
 */
#include "toolsim/relay/RelayCommand.h"

#include "toolsim/relay/LineDamage.h"

#include "platform/FileNames.h"

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace toolsim {

namespace {

using Clock = std::chrono::steady_clock;

const char *const kUsage =
    "Usage:\n"
    "  toolsim relay --to <port> [--fault <fault>]... [--seed <n>]\n"
    "                       a worn line on a pseudo-terminal of its own (its path is the first line\n"
    "                       printed) to <port> (the simulated tool's): what the program sends passes\n"
    "                       unchanged, what the port sends back passes through the faults; the line\n"
    "                       rate the program sets is set on the port too\n"
    "Faults, at a byte AT of what the port sends back:\n"
    "  drop[:N]@AT          N bytes (default 1) never arrive\n"
    "  double[:N]@AT        N bytes arrive, then the same N again\n"
    "  change[:N]@AT        N bytes arrive as line noise (--seed chooses it)\n"
    "  change[:N]@AT=B      N bytes arrive as the byte B (one character, or 0xHH)\n"
    "  cut@AT               nothing arrives from there on\n"
    "  hangup@AT            nothing arrives from there on, and the line hangs up (its\n"
    "                       pseudo-terminal closes, as an unplugged USB adapter's) once\n"
    "                       the program has read what came before\n"
    "  stall@AT:MS          the rest arrives MS milliseconds late\n"
    "AT is OFFSET, counted from 0 in all the port sends back, or C#K+OFFSET, counted from 0\n"
    "in the reply to the K-th time (from 1) the program sends the command byte C (one\n"
    "character, or 0xHH): what the port sends back after that byte went\n"
    "More than one --to: the line goes to the first port; each line read on standard input\n"
    "moves it to the next (another tool put on the same adapter)\n";

void MakeRaw(int fd)
{
    termios raw {};
    if (tcgetattr(fd, &raw) != 0)
        return;
    // Raw mode turns off echo and line editing so bytes cross untouched; failures here are
    // ignored.
    cfmakeraw(&raw);
    tcsetattr(fd, TCSANOW, &raw);
}

// Sets the line rate of `from` (a master reports its port side's) on `to`.
void MirrorRate(int from, int to)
{
    termios source {};
    termios target {};
    if (tcgetattr(from, &source) != 0 || tcgetattr(to, &target) != 0)
        return;
    // The rate is only set when it differs, sparing a tcsetattr on every read from the program.
    if (cfgetospeed(&source) == cfgetospeed(&target))
        return;
    cfsetspeed(&target, cfgetospeed(&source));
    tcsetattr(to, TCSANOW, &target);
}

// Reads what waits; false when the other side is gone.
bool ReadInto(int fd, QByteArray &into)
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) {
            into.append(buffer, n);
            continue;
        }
        // The descriptors are non-blocking, so EAGAIN means all was read; end of file (0) or any
        // other error means the other side is gone.
        return n < 0 && (errno == EAGAIN || errno == EINTR);
    }
}

// Bytes written to the program's port that it has not read yet.
int Unread(int port)
{
    int waiting = 0;
    // Counted on the relay's own port side: bytes queued toward the program that it has not yet
    // read.
    return ::ioctl(port, FIONREAD, &waiting) == 0 ? waiting : 0;
}

void WriteFrom(int fd, QByteArray &from)
{
    while (!from.isEmpty()) {
        const ssize_t n = ::write(fd, from.constData(), size_t(from.size()));
        // A short or refused write, such as EAGAIN, leaves the rest in `from` for a later round,
        // when POLLOUT is asked for again.
        if (n <= 0)
            return;
        from.remove(0, n);
    }
}

} // namespace

int RunRelayCommand(const QStringList &args, QTextStream &out, QTextStream &err)
{
    QStringList ports;
    std::vector<LineFaultAt> faults;
    uint64_t seed = 1;
    for (int i = 0; i < args.size(); ++i) {
        const QString &a = args[i];
        const bool hasValue = i + 1 < args.size();
        if (a == QLatin1String("--help")) {
            out << kUsage;
            return 0;
        }
        if (a == QLatin1String("--to") && hasValue) {
            ports << args[++i];
        } else if (a == QLatin1String("--seed") && hasValue) {
            // A text that is not a number gives 0, which the low bit makes 1, the default seed.
            seed = args[++i].toULongLong();
        } else if (a == QLatin1String("--fault") && hasValue) {
            LineFaultAt fault;
            QString error;
            if (!ParseLineFault(args[++i], &fault, &error)) {
                err << error << '\n';
                return 2;
            }
            faults.push_back(fault);
        } else {
            err << kUsage;
            return 2;
        }
    }
    if (ports.isEmpty()) {
        err << kUsage;
        return 2;
    }
    const auto openPort = [&err](const QString &port) {
        // Non-blocking, so ReadInto and WriteFrom never stall the loop.
        const int fd = ::open(platform::FileNameBytes(port).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            err << "Could not open " << platform::ShownFileName(port) << ": " << std::strerror(errno) << '\n';
        else
            MakeRaw(fd);
        return fd;
    };
    int line = openPort(ports.takeFirst());
    if (line < 0)
        return 1;
    // Standard input moves the line on while there is a port to move to.
    bool listening = !ports.isEmpty();
    const int master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    const char *name = master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0 ? ptsname(master) : nullptr;
    // The relay holds its own port side open, so the line stays up between the program's uses.
    const int own = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
    if (own < 0) {
        err << "Could not open a pseudo-terminal\n";
        return 1;
    }
    MakeRaw(own);
    // Qt::endl flushes, so a caller reading standard output gets the path at once.
    out << name << Qt::endl;

    LineDamage damage(std::move(faults), seed);
    QByteArray toLine;      // from the program, to the port
    QByteArray toProgram;   // passed by the line, to the program
    QByteArray stalled;     // held back by a stall, not yet through the line
    Clock::time_point resumeAt {};
    // While a hang-up waits for the program to read what came before it: the
    // bytes last passed reach the port's side a moment after the write.
    constexpr int kHangUpCheckMs = 10;
    constexpr auto kPassSettle = std::chrono::milliseconds(50);
    Clock::time_point passedAt {};
    for (;;) {
        // All four must hold: hung up, nothing queued, 50 ms since the last write, and the program
        // has read everything.
        if (damage.HungUp() && toProgram.isEmpty() && Clock::now() - passedAt >= kPassSettle && Unread(own) == 0)
            std::_Exit(0); // the line and the port side close: the program's port hangs up
        // With no hang-up and no stall, poll waits without limit; a stall's remaining time takes
        // precedence, never below 0.
        int timeout = damage.HungUp() ? kHangUpCheckMs : -1;
        if (!stalled.isEmpty())
            timeout = int(std::max<int64_t>(
                0, std::chrono::ceil<std::chrono::milliseconds>(resumeAt - Clock::now()).count()));
        // POLLOUT is only asked for when a queue holds bytes; otherwise poll would return at once
        // and spin.
        pollfd fds[3] = {{master, short(POLLIN | (toProgram.isEmpty() ? 0 : POLLOUT)), 0},
                         {line, short(POLLIN | (toLine.isEmpty() ? 0 : POLLOUT)), 0},
                         {listening ? STDIN_FILENO : -1, POLLIN, 0}};
        if (::poll(fds, 3, timeout) < 0 && errno != EINTR)
            return 1;
        if (fds[2].revents & (POLLIN | POLLHUP)) {
            char c = 0;
            // One byte per round; poll reports the rest of the line again on the next round.
            const ssize_t n = ::read(STDIN_FILENO, &c, 1);
            if (n <= 0) {
                listening = false;
            } else if (c == '\n') {
                // `listening` is only true while ports remain, so takeFirst has a port to take.
                const int next = openPort(ports.takeFirst());
                if (next < 0)
                    return 1;
                ::close(line);
                line = next;
                // Program bytes not yet written to the old port are discarded; `continue` leaves
                // this round's other events for the next poll to report again.
                toLine.clear();
                listening = !ports.isEmpty();
                continue;
            }
        }
        if (fds[0].revents & POLLIN) {
            // The port takes the program's rate before the program's bytes are forwarded to it.
            MirrorRate(master, line);
            QByteArray sent;
            ReadInto(master, sent);
            // Run before the reply can arrive, so reply-counted faults are placed at offset_ as it
            // stands now.
            damage.Sent(sent);
            toLine += sent;
        }
        if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
            QByteArray arrived;
            const bool up = ReadInto(line, arrived);
            // While a stall holds, new arrivals queue behind the held bytes, keeping their order
            // and their offsets for later.
            if (!stalled.isEmpty()) {
                stalled += arrived;
            } else {
                int holdMs = 0;
                toProgram += damage.Pass(arrived, &stalled, &holdMs);
                resumeAt = Clock::now() + std::chrono::milliseconds(holdMs);
            }
            if (!up)
                std::_Exit(0); // the tool is gone: so is the line
        }
        if (!stalled.isEmpty() && Clock::now() >= resumeAt) {
            // The held bytes go through Pass again; a later stall in them may hold them once more.
            const QByteArray rest = std::exchange(stalled, QByteArray());
            int holdMs = 0;
            toProgram += damage.Pass(rest, &stalled, &holdMs);
            resumeAt = Clock::now() + std::chrono::milliseconds(holdMs);
        }
        WriteFrom(line, toLine);
        if (!toProgram.isEmpty())
            passedAt = Clock::now();
        WriteFrom(master, toProgram);
    }
}

} // namespace toolsim
