/*
 * Names and parses line faults, and wraps a protocol model so that one numbered answer is damaged
 * as its fault says. FaultyLine::Receive feeds the model one byte at a time, and Deliver counts
 * each non-empty answer as an exchange, so the numbering is the same however the input is split. A
 * lose fault is applied in Receive instead, before the byte reaches the model. Deliver decides
 * where each answer goes: dropped after a stop, kept in held_ while a hold lasts, into
 * LineAnswer::held behind a stall, or else into LineAnswer::now; Release ends a hold and returns
 * what it kept.
 */
#include "toolsim/tool/LineFault.h"

#include <QStringList>
#include <utility>

namespace toolsim {

namespace {

// Indexed by LineFaultKind, so this order must match the enum's.
const char *const kNames[] = {"stop", "garble", "cut", "lose", "stall", "vanish", "hold"};

// Noise: bytes with the top bit set, none of which the protocol reads.
QByteArray Noise(qsizetype length)
{
    // Every byte has its top bit set, so none can read as a prompt or mark, and the pattern is
    // fixed, so a garbled answer is the same on each run.
    QByteArray noise(length, '\0');
    for (qsizetype i = 0; i < length; ++i)
        noise[i] = char(0x80 | ((i * 37 + 11) & 0x7F));
    return noise;
}

} // namespace

QString LineFaultName(LineFaultKind kind) { return QString::fromLatin1(kNames[int(kind)]); }

bool ParseLineFault(const QString &text, LineFault *fault, QString *error)
{
    // Without '@', at is -1, so name is the whole text and numbers stays empty and the text is
    // rejected: "stop" fails, "stop@2" passes.
    const qsizetype at = text.indexOf(QLatin1Char('@'));
    const QString name = text.left(at);
    LineFault parsed;
    bool known = false;
    for (const LineFaultKind kind : {LineFaultKind::Stop, LineFaultKind::Garble, LineFaultKind::Cut, LineFaultKind::Lose,
                                     LineFaultKind::Stall, LineFaultKind::Vanish, LineFaultKind::Hold})
        if (name == LineFaultName(kind)) {
            parsed.kind = kind;
            known = true;
        }
    QStringList numbers = at < 0 ? QStringList() : text.mid(at + 1).split(QLatin1Char(':'));
    // Only a stall takes a second number: "stall@3:5000" gives exchange 3 and 5000 ms, "stall@3"
    // keeps the default stall time, and "cut@2:10" fails.
    bool ok = known && (numbers.size() == 1 || (numbers.size() == 2 && parsed.kind == LineFaultKind::Stall));
    if (ok)
        parsed.exchange = numbers[0].toInt(&ok);
    if (ok && numbers.size() == 2)
        parsed.stallMs = numbers[1].toInt(&ok);
    if (!ok || parsed.exchange < 1 || parsed.stallMs < 0) {
        *error = QStringLiteral("bad fault ") + text
            + QStringLiteral(" (stop|garble|cut|lose|stall|vanish|hold @ exchange from 1, a stall with :ms)");
        return false;
    }
    *fault = parsed;
    return true;
}

LineAnswer FaultyLine::Receive(QByteArrayView bytes, int baud)
{
    LineAnswer out;
    for (const char byte : bytes) {
        // After a vanish, the remaining bytes are dropped unheard.
        if (gone_)
            break;
        // The byte is tested on a copy of the model, so it is swallowed only when it would draw
        // the answer with the fault's number; that lost answer still counts as an exchange.
        if (fault_ && !struck_ && fault_->kind == LineFaultKind::Lose && exchanges_ + 1 == fault_->exchange
            && model_.WouldAnswer(byte, baud)) {
            ++exchanges_;
            struck_ = true;
            continue; // lost on its way: the tool never hears it
        }
        QByteArray answer = model_.Receive(QByteArrayView(&byte, 1), baud);
        if (!answer.isEmpty())
            Deliver(std::move(answer), out);
    }
    return out;
}

void FaultyLine::Deliver(QByteArray answer, LineAnswer &out)
{
    ++exchanges_;
    // Every answer takes the next number, even after a stop, so Exchanges keeps counting.
    const bool strikes = fault_ && !struck_ && exchanges_ == fault_->exchange;
    if (strikes)
        struck_ = true;
    if (strikes && fault_->kind == LineFaultKind::Stop)
        stopped_ = true;
    if (stopped_)
        return;
    if (holding_) {
        held_ += answer; // nothing overtakes a held answer
        return;
    }
    QByteArray &line = out.held.isEmpty() ? out.now : out.held; // nothing overtakes a held answer
    if (!strikes) {
        line += answer;
        return;
    }
    // For a 5-byte answer, half is 2: a cut sends 2 bytes, and a stall or hold keeps back the last
    // 3.
    const qsizetype half = answer.size() / 2;
    switch (fault_->kind) {
    case LineFaultKind::Garble:
        line += Noise(answer.size());
        break;
    case LineFaultKind::Cut:
        line += answer.left(half);
        break;
    case LineFaultKind::Stall:
        line += answer.left(half);
        // Later answers in this same call go into out.held behind this rest, by the choice of line
        // above.
        out.held = answer.mid(half);
        out.holdMs = fault_->stallMs;
        break;
    case LineFaultKind::Hold:
        line += answer.left(half);
        held_ = answer.mid(half);
        holding_ = true;
        break;
    case LineFaultKind::Vanish:
        out.vanish = true;
        gone_ = true;
        break;
    // Stop has already acted above and lose acted in Receive, so nothing more is done here.
    case LineFaultKind::Stop:
    case LineFaultKind::Lose:
        break;
    }
}

QList<QByteArray> FaultyLine::Release()
{
    holding_ = false;
    // The kept bytes come back as a single element, which is empty if nothing was held.
    return {std::exchange(held_, QByteArray())};
}

} // namespace toolsim
