#pragma once
// The pseudo-terminal transport: the simulated tool behind a real serial
// line, for end-to-end runs of the real programs. The programs open the
// slave path as their port; every byte they send is handed to the protocol
// model with the rate they set on the line, and its answer is written back.
#include "toolsim/tool/ProtocolModel.h"

#include <QByteArray>
#include <QString>

namespace toolsim {

class PtyTransport {
public:
    explicit PtyTransport(ProtocolModel &model) : model_(model) {}
    ~PtyTransport();
    PtyTransport(const PtyTransport &) = delete;
    PtyTransport &operator=(const PtyTransport &) = delete;

    // Opens the pseudo-terminal in raw mode; false with a message.
    bool Open(QString *error);
    // The device path the programs open (/dev/pts/N).
    QString SlavePath() const { return slavePath_; }
    // The rate the programs last set on the line (0 when unknown).
    int LineBaud() const;
    // Answers the line until the process ends.
    [[noreturn]] void Serve();

private:
    void ReadLine();
    void WriteLine();

    ProtocolModel &model_;
    int master_ = -1;
    int slave_ = -1; // held open so that the line outlives each program's session
    QString slavePath_;
    QByteArray outgoing_;
};

} // namespace toolsim
