/*
 * Parses line-fault texts into LineFaultAt records, then has LineDamage apply them, byte by byte,
 * to what the port sends back. Pass numbers each byte it takes with offset_. It drops, repeats or
 * alters the byte at struck offsets, or holds the rest of a piece back for a stall. A fault
 * counted in a reply has no offset until Sent sees its command byte go out the required number of
 * times. Its offset is then set to offset_ at that moment plus the offset in the reply, so Sent
 * must see the program's bytes before Pass sees the reply to them.
 */
#include "toolsim/relay/LineDamage.h"

#include <QRegularExpression>
#include <limits>

namespace toolsim {

namespace {

// Where a fault counted in a reply strikes until its command went: nowhere.
constexpr int64_t kNotYet = std::numeric_limits<int64_t>::max() / 2;

// One byte: one character, or 0xHH.
char ByteOf(const QString &text)
{
    // One character gives itself; otherwise the text is "0xHH", read in hex from index 2, so
    // "0x7F" gives 127.
    return text.size() == 1 ? char(text[0].toLatin1()) : char(text.mid(2).toInt(nullptr, 16));
}

// OFFSET, or C#K+OFFSET.
bool ParseAt(const QString &text, LineFaultAt *fault)
{
    static const QRegularExpression inReply(QStringLiteral("^(0x[0-9A-Fa-f]{2}|.)#(\\d+)\\+(\\d+)$"));
    bool ok = false;
    // A plain number is an offset in the whole stream; a negative one is refused.
    fault->offset = text.toLongLong(&ok);
    if (ok)
        return fault->offset >= 0;
    const QRegularExpressionMatch m = inReply.match(text);
    // With no match, K is 0 and is refused like an explicit 0, since K counts from 1.
    const int64_t k = m.hasMatch() ? m.captured(2).toLongLong() : 0;
    if (k < 1)
        return false;
    fault->after = QByteArray(1, ByteOf(m.captured(1)));
    // "R#3+5" lets two 'R's go by, then strikes 5 bytes into the reply after the third.
    fault->afterSkip = k - 1;
    fault->inReply = m.captured(3).toLongLong();
    // Half the maximum leaves room for the offset + count sums in Pass without overflow.
    fault->offset = kNotYet;
    return true;
}

} // namespace

bool ParseLineFault(const QString &text, LineFaultAt *fault, QString *error)
{
    // Captures 1–4 hold drop/double/change with count, position and byte, 5–6 hold cut/hangup, and
    // 7–8 hold stall's position and milliseconds.
    static const QRegularExpression form(QStringLiteral(
        "^(drop|double|change)(?::(\\d+))?@(.+?)(?:=(0x[0-9A-Fa-f]{2}|.))?$|^(cut|hangup)@(.+)$|^stall@(.+):(\\d+)$"));
    const QRegularExpressionMatch m = form.match(text);
    bool ok = m.hasMatch();
    if (ok && !m.captured(1).isEmpty()) {
        const QString kind = m.captured(1);
        fault->kind = kind == QLatin1String("drop")     ? LineFaultAt::Kind::Drop
                      : kind == QLatin1String("double") ? LineFaultAt::Kind::Double
                                                        : LineFaultAt::Kind::Change;
        fault->count = m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong();
        ok = ParseAt(m.captured(3), fault);
        if (!m.captured(4).isEmpty()) {
            // "=B" is only accepted on change, so "drop@5=x" fails.
            ok = ok && fault->kind == LineFaultAt::Kind::Change;
            fault->into = static_cast<uint8_t>(ByteOf(m.captured(4)));
        }
    } else if (ok && !m.captured(5).isEmpty()) {
        fault->kind = m.captured(5) == QLatin1String("cut") ? LineFaultAt::Kind::Cut : LineFaultAt::Kind::HangUp;
        ok = ParseAt(m.captured(6), fault);
    } else if (ok) {
        fault->kind = LineFaultAt::Kind::Stall;
        fault->stallMs = m.captured(8).toInt();
        // "stall@100:250" holds everything from byte 100 back for 250 ms.
        ok = ParseAt(m.captured(7), fault);
    }
    if (!ok)
        *error = QStringLiteral("Not a line fault: ") + text;
    return ok;
}

// Setting the low bit keeps the state nonzero, where shifting and xoring could never leave zero;
// seeds 2 and 3 therefore give the same noise.
LineDamage::LineDamage(std::vector<LineFaultAt> faults, uint64_t seed) : faults_(std::move(faults)), state_(seed | 1)
{
}

char LineDamage::Noise(char original)
{
    // Line noise: any byte but the one that was sent.
    for (;;) {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        // A shift-and-xor step, taking bits 24–31 and drawing again until the byte differs from
        // the original.
        const char c = static_cast<char>(state_ >> 24);
        if (c != original)
            return c;
    }
}

void LineDamage::Sent(const QByteArray &bytes)
{
    for (const char c : bytes)
        for (LineFaultAt &fault : faults_) {
            // Only reply-counted faults not yet placed are considered, and only on their own
            // command byte.
            if (fault.after.isEmpty() || fault.offset != kNotYet || c != fault.after[0])
                continue;
            // With "R#2+3", the first 'R' takes afterSkip from 1 to 0, and the second places the
            // fault 3 bytes after the current stream offset.
            if (fault.afterSkip-- == 0)
                fault.offset = offset_ + fault.inReply;
        }
}

QByteArray LineDamage::Pass(const QByteArray &piece, QByteArray *held, int *holdMs)
{
    QByteArray out;
    *holdMs = 0;
    held->clear();
    for (qsizetype i = 0; i < piece.size(); ++i) {
        const int64_t at = offset_;
        const char c = piece[i];
        for (LineFaultAt &fault : faults_) {
            // A stall is checked before the byte is counted, so the held bytes keep their offsets
            // for when they pass; `stalled` keeps it from firing again when that rest is passed.
            if (fault.kind == LineFaultAt::Kind::Stall && at == fault.offset && !fault.stalled) {
                fault.stalled = true;
                *holdMs = fault.stallMs;
                *held = piece.mid(i); // passed later, counted then
                return out;
            }
        }
        ++offset_;
        bool dropped = false;
        char sent = c;
        QByteArray again;
        for (LineFaultAt &fault : faults_) {
            // Faults not yet placed sit at kNotYet and never strike.
            const bool struck = at >= fault.offset && at < fault.offset + fault.count;
            switch (fault.kind) {
            case LineFaultAt::Kind::Drop:
                dropped = dropped || struck;
                break;
            case LineFaultAt::Kind::Double:
                if (struck) {
                    // "double:3@10" collects bytes 10–12, and after byte 12 the run of three
                    // follows again.
                    fault.repeat += c;
                    if (at == fault.offset + fault.count - 1)
                        again = fault.repeat;
                }
                break;
            case LineFaultAt::Kind::Change:
                if (struck)
                    sent = fault.into >= 0 ? static_cast<char>(fault.into) : Noise(c);
                break;
            case LineFaultAt::Kind::Cut:
                // Cut and hangup ignore count and strike from their offset on.
                cut_ = cut_ || at >= fault.offset;
                break;
            case LineFaultAt::Kind::HangUp:
                hungUp_ = hungUp_ || at >= fault.offset;
                cut_ = cut_ || hungUp_;
                break;
            case LineFaultAt::Kind::Stall:
                break;
            }
        }
        // Once cut, offset_ still advances, but nothing more goes out, not even a pending repeat.
        if (cut_)
            continue;
        if (!dropped)
            out += sent;
        out += again;
    }
    return out;
}

} // namespace toolsim
