#pragma once
// Faults of the line between the simulated tool and the field computer, put
// at one exchange. The tool's answers are numbered from 1 in the order it
// gives them, byte by byte of what it hears (so the numbering does not depend
// on how the line cuts what it carries into pieces); the fault strikes the
// answer with its number:
//   stop    that answer and every later one are never sent (the tool still hears)
//   garble  the answer arrives as noise of the same length (bytes the protocol
//           gives no meaning: no prompt, question or mark among them)
//   cut     only the first half of the answer arrives, the rest is lost
//   lose    the byte that would have drawn the answer never reaches the tool
//   stall   the first half arrives, the rest only after the stall
//   hold    the first half arrives, the rest (and every later answer) once
//           the line is let go (Release: a line read on standard input)
//   vanish  the line goes away (the pseudo-terminal is closed) instead of answering
#include "toolsim/tool/ProtocolModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <optional>

namespace toolsim {

enum class LineFaultKind { Stop, Garble, Cut, Lose, Stall, Vanish, Hold };

// The faults a line may carry by itself (a hold waits to be let go: it is a
// test's way to keep an exchange under way).
inline constexpr LineFaultKind kAllLineFaults[] = {LineFaultKind::Stop, LineFaultKind::Garble, LineFaultKind::Cut,
                                                   LineFaultKind::Lose, LineFaultKind::Stall, LineFaultKind::Vanish};

struct LineFault {
    LineFaultKind kind = LineFaultKind::Stop;
    int exchange = 1;   // the answer it strikes, from 1
    int stallMs = 5000; // stall: how long the rest of the answer is held back
};

QString LineFaultName(LineFaultKind kind);
// "kind@exchange", with ":ms" after a stall ("stall@3:5000"); false with a message.
bool ParseLineFault(const QString &text, LineFault *fault, QString *error);

// What goes on the line for the bytes the tool heard.
struct LineAnswer {
    QByteArray now;      // written at once
    QByteArray held;     // written after holdMs
    int holdMs = 0;
    bool vanish = false; // close the line (after `now`)
};

// The model behind a line that may carry one fault.
class FaultyLine {
public:
    FaultyLine(ProtocolModel &model, std::optional<LineFault> fault) : model_(model), fault_(fault) {}

    LineAnswer Receive(QByteArrayView bytes, int baud);
    // Answers the tool has given so far (the struck one counted).
    int Exchanges() const { return exchanges_; }
    // The fault has struck.
    bool Struck() const { return struck_; }
    // What a hold keeps back, let go now (the line goes on as before).
    QList<QByteArray> Release();

private:
    // Puts what of one answer goes on the line into `out`.
    void Deliver(QByteArray answer, LineAnswer &out);

    ProtocolModel &model_;
    std::optional<LineFault> fault_;
    int exchanges_ = 0;
    bool struck_ = false;
    bool stopped_ = false;
    bool gone_ = false;
    bool holding_ = false;
    QByteArray held_; // kept back by a hold
};

} // namespace toolsim
