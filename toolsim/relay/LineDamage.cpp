#include "toolsim/relay/LineDamage.h"

#include <QRegularExpression>

namespace toolsim {

bool ParseLineFault(const QString &text, LineFaultAt *fault, QString *error)
{
    static const QRegularExpression form(
        QStringLiteral("^(drop|double|change)(?::(\\d+))?@(\\d+)$|^cut@(\\d+)$|^stall@(\\d+):(\\d+)$"));
    const QRegularExpressionMatch m = form.match(text);
    if (!m.hasMatch()) {
        *error = QStringLiteral("Not a line fault: ") + text;
        return false;
    }
    if (!m.captured(1).isEmpty()) {
        const QString kind = m.captured(1);
        fault->kind = kind == QLatin1String("drop")     ? LineFaultAt::Kind::Drop
                      : kind == QLatin1String("double") ? LineFaultAt::Kind::Double
                                                        : LineFaultAt::Kind::Change;
        fault->count = m.captured(2).isEmpty() ? 1 : m.captured(2).toLongLong();
        fault->offset = m.captured(3).toLongLong();
    } else if (!m.captured(4).isEmpty()) {
        fault->kind = LineFaultAt::Kind::Cut;
        fault->offset = m.captured(4).toLongLong();
    } else {
        fault->kind = LineFaultAt::Kind::Stall;
        fault->offset = m.captured(5).toLongLong();
        fault->stallMs = m.captured(6).toInt();
    }
    return true;
}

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
        const char c = static_cast<char>(state_ >> 24);
        if (c != original)
            return c;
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
            const bool struck = at >= fault.offset && at < fault.offset + fault.count;
            switch (fault.kind) {
            case LineFaultAt::Kind::Drop:
                dropped = dropped || struck;
                break;
            case LineFaultAt::Kind::Double:
                if (struck) {
                    fault.repeat += c;
                    if (at == fault.offset + fault.count - 1)
                        again = fault.repeat;
                }
                break;
            case LineFaultAt::Kind::Change:
                if (struck)
                    sent = Noise(c);
                break;
            case LineFaultAt::Kind::Cut:
                cut_ = cut_ || at >= fault.offset;
                break;
            case LineFaultAt::Kind::Stall:
                break;
            }
        }
        if (cut_)
            continue;
        if (!dropped)
            out += sent;
        out += again;
    }
    return out;
}

} // namespace toolsim
