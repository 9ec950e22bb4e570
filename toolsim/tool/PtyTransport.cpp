/*
 * Runs the simulated device behind a pseudo-terminal. Bytes the program writes to the port side
 * are read from the master and handed to the responder, optionally held back until a real line at
 * the set rate would have carried them. Each reply becomes a queue of pieces that are written one
 * at a time. Serve is a single poll loop over the master and, when a release function is set,
 * standard input; each pass reads, answers due arrivals, then writes what the queue allows. A
 * piece waits until the port side's input is empty and a short settle has passed, so the program
 * reads each piece on its own. Open must succeed before Serve.
 */
#include "toolsim/tool/PtyTransport.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace toolsim {

namespace {

// Maps a termios speed constant to bits per second. Any other rate gives 0, which Hear treats as
// unpaced and which the responder receives as the rate.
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

// While the program has not read the last piece, look again this often.
constexpr int kPieceCheckMs = 1;
// The line needs a moment to hand a written piece to the port's side.
constexpr auto kPieceSettle = std::chrono::milliseconds(5);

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
    // Non-blocking, so ReadLine and WriteLine can drain or fill the master until it would block
    // without stalling the loop.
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
    // The port side starts raw at 9600, so bytes pass unaltered (no echo, no line editing) until a
    // program sets its own rate.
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
    // A failed query gives 0, the same as an unlisted rate.
    if (tcgetattr(master_, &settings) != 0)
        return 0;
    return BaudNumber(cfgetospeed(&settings));
}

void PtyTransport::Serve()
{
    for (;;) {
        // A piece may go when one is partly on the line, or when the program has read the last one
        // and this one's hold has passed; POLLOUT is asked for only then.
        const bool writable = !pieces_.empty()
            && (pieceStarted_ || (PeerHasRead() && Clock::now() >= pieces_.front().notBefore));
        pollfd fds[2] {{master_, short(POLLIN | (writable ? POLLOUT : 0)), 0}, {STDIN_FILENO, POLLIN, 0}};
        // Standard input is watched only while a release function is set and input has not ended.
        const nfds_t count = release_ && inputOpen_ ? 2 : 1;
        // With a piece ready, poll blocks until the master takes bytes or data arrives; otherwise
        // PollTimeout wakes it for the next hold, settle check or paced arrival. Any error other
        // than an interrupt ends the process with code 1.
        if (::poll(fds, count, writable ? -1 : PollTimeout()) < 0) {
            if (errno == EINTR)
                continue;
            std::_Exit(1);
        }
        if (fds[0].revents & POLLIN)
            ReadLine();
        if (count == 2 && fds[1].revents != 0)
            ReadInput();
        // Due arrivals are answered before writing, so replies made in this pass can go out in the
        // same pass.
        HearDue();
        WriteLine();
    }
}

void PtyTransport::ReadLine()
{
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        // Ends on EAGAIN once the master is drained; each chunk is heard at the rate set at the
        // moment it is read.
        if (n <= 0)
            return;
        Hear(QByteArray(buffer, n), LineBaud());
    }
}

void PtyTransport::ReadInput()
{
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
        inputOpen_ = false; // ended (or unreadable): nothing will release any more
        return;
    }
    input_.append(buffer, n);
    // Each complete line releases once; several lines in one read give several releases, and a
    // trailing partial line waits in input_.
    for (qsizetype end = input_.indexOf('\n'); end >= 0; end = input_.indexOf('\n')) {
        input_.remove(0, end + 1);
        Queue(PtyReply(release_()));
    }
}

void PtyTransport::Hear(const QByteArray &bytes, int baud)
{
    if (!paced_ || baud <= 0) {
        Queue(respond_(bytes, baud));
        return;
    }
    // Ten bits a character: start, eight data bits, stop.
    const auto carried = std::chrono::nanoseconds(int64_t(bytes.size()) * 10 * 1000000000 / baud);
    // Each arrival starts at the later of now and the end of the one before, so a burst is heard
    // chunk by chunk at the line's pace.
    lineFree_ = std::max(lineFree_, Clock::now()) + carried;
    arriving_.push_back({bytes, baud, lineFree_});
}

void PtyTransport::HearDue()
{
    // Arrivals are in heard order because lineFree_ only grows, so stopping at the first that is
    // not yet due is enough.
    while (!arriving_.empty() && arriving_.front().heard <= Clock::now()) {
        const Arrival arrival = std::move(arriving_.front());
        arriving_.pop_front();
        Queue(respond_(arrival.bytes, arrival.baud));
    }
}

void PtyTransport::Queue(const PtyReply &reply)
{
    // Empty pieces are dropped so they never start a settle wait; pieces carry no hold.
    for (const QByteArray &piece : reply.pieces)
        if (!piece.isEmpty())
            pieces_.push_back({piece, {}});
    // The held part goes after the pieces, at the later of its hold's end and the program having
    // read them.
    if (!reply.held.isEmpty())
        pieces_.push_back({reply.held, Clock::now() + std::chrono::milliseconds(reply.holdMs)});
    // Once any reply asks to close, closing stays set.
    closing_ = closing_ || reply.close;
}

int PtyTransport::PollTimeout() const
{
    if (!pieces_.empty()) {
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(pieces_.front().notBefore - Clock::now());
        // At least 1 ms while pieces wait, since the program reading has no event that wakes poll;
        // a piece due in 0.2 ms waits 1 ms.
        return int(std::max<int64_t>(kPieceCheckMs, wait.count()));
    }
    // Closing with nothing queued: return at once so WriteLine closes the line.
    if (closing_)
        return 0;
    if (arriving_.empty())
        return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(arriving_.front().heard - Clock::now());
    // Rounded up so poll does not wake just before the arrival is due.
    return int(std::max<int64_t>(0, wait.count()));
}

bool PtyTransport::PeerHasRead() const
{
    // For 5 ms after a piece is written whole, the next one waits, since its bytes may not yet
    // show in the port side's count.
    if (Clock::now() - pieceDone_ < kPieceSettle)
        return false;
    int waiting = 0;
    // FIONREAD on the port side counts bytes the program has not yet read; if the query fails, the
    // piece goes anyway.
    return ::ioctl(slave_, FIONREAD, &waiting) != 0 || waiting == 0;
}

void PtyTransport::WriteLine()
{
    while (!pieces_.empty()) {
        if (!pieceStarted_ && (!PeerHasRead() || Clock::now() < pieces_.front().notBefore))
            return; // the piece before is still waiting to be read, or this one is held back
        QByteArray &piece = pieces_.front().bytes;
        const ssize_t n = ::write(master_, piece.constData(), size_t(piece.size()));
        if (n <= 0)
            return; // the line is full: poll says when it takes more
        piece.remove(0, n);
        // A partly written piece is finished before anything else, without the read and hold
        // checks.
        pieceStarted_ = !piece.isEmpty();
        if (!pieceStarted_) {
            pieces_.pop_front();
            pieceDone_ = Clock::now();
        }
    }
    // Reached only with the queue empty, since the loop above returns while pieces remain.
    if (closing_) {
        // The device goes away: the program's port sees its line hang up.
        ::close(master_);
        ::close(slave_);
        std::_Exit(0);
    }
}

} // namespace toolsim
