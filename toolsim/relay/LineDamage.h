#pragma once
// What a worn line does to the bytes coming back from the port: each fault
// strikes at a byte of that stream, counted from 0 (the first byte the port
// ever sends), or counted from the first byte of the reply to a command: the
// stream as it stands when the program sends that command byte for the k-th
// time (the tool answers only what it heard, so what comes after is the
// reply).
#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace toolsim {

struct LineFaultAt {
    enum class Kind { Drop, Double, Change, Cut, HangUp, Stall };
    Kind kind = Kind::Drop;
    int64_t offset = 0;  // the first byte struck (unknown until the command of `after` went)
    int64_t count = 1;   // bytes struck (Drop, Double, Change)
    int stallMs = 0;     // Stall: how long the rest is held back
    int into = -1;       // Change: the byte the struck ones become; -1: line noise
    // Double: the struck bytes so far (sent again after the last of them);
    // Stall: done.
    QByteArray repeat;
    bool stalled = false;
    // Counted in a reply: the command byte, how many of it go before the one
    // answered (from 0) and the byte of its reply; none when `after` is empty.
    QByteArray after;
    int64_t afterSkip = 0;
    int64_t inReply = 0;
};

// Parses "drop:N@AT", "double:N@AT", "change:N@AT", "change:N@AT=B",
// "cut@AT", "hangup@AT", "stall@AT:MS" ("N:" may be left out for one byte),
// AT being OFFSET in the whole stream or C#K+OFFSET in the reply to the K-th
// (from 1) command byte C sent (C and B one character, or 0xHH). Doubled
// bytes are sent once and then again as a run, as a buffer sent twice;
// changed ones become line noise, or the byte B; false with the reason.
bool ParseLineFault(const QString &text, LineFaultAt *fault, QString *error);

// Applies the faults to the stream piece by piece.
class LineDamage {
public:
    LineDamage(std::vector<LineFaultAt> faults, uint64_t seed);

    // The bytes of the next piece as the line passes them on. `holdMs` is set
    // when a stall starts inside the piece: `held` then holds what comes after
    // it, to be passed on that much later (and the next pieces after it).
    QByteArray Pass(const QByteArray &piece, QByteArray *held, int *holdMs);
    // The bytes the program sends, as they go to the port: places the faults
    // counted in the replies to them.
    void Sent(const QByteArray &bytes);
    // True once a cut or a hang-up was reached: nothing more passes.
    bool Cut() const { return cut_; }
    // True once a hang-up was reached: the line is to be closed once what
    // passed before it has been taken.
    bool HungUp() const { return hungUp_; }

private:
    char Noise(char original);

    std::vector<LineFaultAt> faults_;
    int64_t offset_ = 0;
    uint64_t state_;
    bool cut_ = false;
    bool hungUp_ = false;
};

} // namespace toolsim
