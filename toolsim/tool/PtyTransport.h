#pragma once
// The pseudo-terminal transport: a simulated device (the tool, its
// bootloader) behind a real serial line, for end-to-end runs of the real
// programs. The programs open the slave path as their port; every byte they
// send is handed to the device's model with the rate they set on the line,
// and its answer is written back.
//
// An answer may come in pieces: each piece is written only once the program
// has read everything before it, so the program receives it as a chunk of its
// own. With line-rate pacing the model hears the bytes no sooner than a real
// line at the program's rate would carry them (10 bits a character), so the
// time an exchange takes over the pseudo-terminal is that of a real line.
#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <chrono>
#include <deque>
#include <functional>

namespace toolsim {

// What the device answers to bytes it heard.
struct PtyReply {
    PtyReply(QList<QByteArray> answer = {}) : pieces(std::move(answer)) {}
    QList<QByteArray> pieces; // each written once the program has read the one before
    QByteArray held;          // written holdMs later, behind the pieces
    int holdMs = 0;
    bool close = false;       // the line goes away once the pieces are written
};

class PtyTransport {
public:
    // Takes bytes that arrived at line rate `baud` and returns the answer.
    using Responder = std::function<PtyReply(QByteArrayView bytes, int baud)>;

    explicit PtyTransport(Responder respond) : respond_(std::move(respond)) {}
    ~PtyTransport();
    PtyTransport(const PtyTransport &) = delete;
    PtyTransport &operator=(const PtyTransport &) = delete;

    // Opens the pseudo-terminal in raw mode; false with a message.
    bool Open(QString *error);
    // The device path the programs open (/dev/pts/N).
    QString SlavePath() const { return slavePath_; }
    // The rate the programs last set on the line (0 when unknown).
    int LineBaud() const;
    // Received bytes reach the model at the line's pace (off by default).
    void PaceAtLineRate(bool on) { paced_ = on; }
    // Each line read on standard input calls `release`, whose pieces are
    // written as an answer (a device that holds an answer back until told).
    void ReleaseOnInput(std::function<QList<QByteArray>()> release) { release_ = std::move(release); }
    // Answers the line until the process ends (or the device closes the line:
    // then the process ends with exit code 0).
    [[noreturn]] void Serve();

private:
    using Clock = std::chrono::steady_clock;
    struct Arrival {
        QByteArray bytes;
        int baud = 0;
        Clock::time_point heard; // when the line has carried the last of them
    };

    void ReadLine();
    void ReadInput();
    void Hear(const QByteArray &bytes, int baud);
    void Queue(const PtyReply &reply);
    void HearDue();
    // Milliseconds until the next piece may go or the next arrival is heard; -1 none.
    int PollTimeout() const;
    bool PeerHasRead() const;
    void WriteLine();

    Responder respond_;
    std::function<QList<QByteArray>()> release_;
    bool inputOpen_ = true; // standard input has not ended
    QByteArray input_;      // read on standard input, not yet a whole line
    int master_ = -1;
    int slave_ = -1; // held open so that the line outlives each program's session
    QString slavePath_;
    bool paced_ = false;
    std::deque<Arrival> arriving_;
    Clock::time_point lineFree_{};
    struct Piece {
        QByteArray bytes;
        Clock::time_point notBefore{};
    };
    std::deque<Piece> pieces_; // the front one is being written
    bool closing_ = false;     // close the line once the pieces are written
    bool pieceStarted_ = false;     // bytes of the front piece are already on the line
    Clock::time_point pieceDone_{}; // when the last piece was written whole
};

} // namespace toolsim
