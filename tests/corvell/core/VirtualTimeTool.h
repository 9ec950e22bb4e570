#pragma once
// The simulated tool's protocol model behind a real pseudo-terminal, running
// on the test's virtual clock, so that the computer clock the control program
// reads and the tool's clock are one clock. The control program's serial
// link opens device() as its port; every piece it sends is handed to the
// model, whose answer goes back over the line.
//
// Faults of the line: the tool may stop answering once it has heard a given
// byte sequence (it still hears, it only never answers), or its answers may
// be damaged on the way, or one of the simulated tool's line faults may
// strike one exchange (toolsim/tool/LineFault.h). The rest of a stalled
// answer follows once the program sends again, so it comes after the wait
// it stalled.
//
// The tool speaks only when spoken to. Once it has heard every byte the
// program wrote, the program has read every byte it wrote and it holds
// nothing back but a stalled rest, nothing more comes: PaceWaitsOf ends a
// wait of the program's link then, as a time-out, however long its time-out
// is. So the tests give the link's waits the harness's guard; a wait ends on
// the tool's answer, or on its certain silence, never on the machine's load.
#include "CountedSerialPort.h"
#include "common/serial/PtyPeer.h"
#include "lib/common/fSerial.h"
#include "corvell/core/ShotClock.h"
#include "toolsim/tool/LineFault.h"
#include "toolsim/tool/ProtocolModel.h"
#include "toolsim/tool/ToolCommand.h"

#include <QByteArray>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <memory>
#include <optional>

namespace testing_support {

class TVirtualClock : public TComputerClock {
public:
    explicit TVirtualClock(uint32_t start) : now(start) {}
    uint32_t now;
    uint32_t Now() const override { return now; }
};

class VirtualTimeTool {
public:
    // `options`: as for "toolsim tool" (design, serial, faults, ...).
    VirtualTimeTool(const QStringList &options, const TVirtualClock &clock)
    {
        toolsim::ToolSetup setup;
        QString error;
        ok_ = toolsim::ToolFromArguments(options, &setup, &error);
        error_ = error;
        model_ = std::make_unique<toolsim::ProtocolModel>(
            std::move(setup.state), [&clock] { return int64_t(clock.Now()); }, std::move(setup.source));
        QObject::connect(&pacer_, &QTimer::timeout, &pacer_, [this] { Pace(); });
        peer_.OnReceived([this](const QByteArray &piece) {
            heard_ += piece;
            if (holding_) { // the program speaks again: the stall is over
                holding_ = false;
                Send(std::exchange(held_, {}));
            }
            if (!line_)
                line_ = std::make_unique<toolsim::FaultyLine>(*model_, fault_);
            const toolsim::LineAnswer answer = line_->Receive(piece, peer_.LineRate());
            QByteArray reply = answer.now;
            if (!silentAfter_.isEmpty() && heard_.contains(silentAfter_))
                return;
            if (rewrite_)
                reply = rewrite_(reply);
            Send(reply);
            if (!answer.held.isEmpty()) {
                holding_ = true;
                held_ = answer.held;
            }
            if (answer.vanish) {
                gone_ = true;
                peer_.Vanish();
            }
        });
    }

    ~VirtualTimeTool()
    {
        if (port_)
            port_->purged = nullptr;
    }
    VirtualTimeTool(const VirtualTimeTool &) = delete;
    VirtualTimeTool &operator=(const VirtualTimeTool &) = delete;

    // From now on, while this tool lives, every wait of `link` (whose port is
    // `port`, opened on device()) whose end has not come ends as a time-out
    // once the line is quiet for certain (see above).
    void PaceWaitsOf(TFormSerial &link, CountedSerialPort &port)
    {
        link_ = &link;
        port_ = &port;
        port.purged = [this] { Purged(); };
        Purged();
        pacer_.start(2);
    }

    bool ok() const { return ok_; }
    const QString &error() const { return error_; }
    QString device() const { return peer_.device(); }
    toolsim::ProtocolModel &model() { return *model_; }
    toolsim::ToolState &state() { return model_->State(); }
    // Everything the control program has sent.
    const QByteArray &heard() const { return heard_; }

    // The tool answers nothing once it has heard `bytes` (the answer to the
    // piece that completes them included).
    void SilentAfter(const QByteArray &bytes) { silentAfter_ = bytes; }
    // Every answer passes through `rewrite` on its way (lost or damaged bytes).
    void Rewrite(std::function<QByteArray(const QByteArray &)> rewrite) { rewrite_ = std::move(rewrite); }
    // The line fails at one exchange (before anything is heard).
    void Fault(const toolsim::LineFault &fault) { fault_ = fault; }
    // Answers given so far, and whether the fault has struck.
    int Exchanges() const { return line_ ? line_->Exchanges() : 0; }
    bool Struck() const { return line_ && line_->Struck(); }

private:
    // What a purge discarded is neither heard nor read: counting starts
    // again. A purge of the link's output discards what the tool has not yet
    // taken from the line, or nothing of it when the line had already moved
    // it to the tool's side (a pause's command not yet heard when the pause
    // ended): what waits there is still to be heard.
    void Purged()
    {
        writtenFrom_ = port_->written - peer_.Unread();
        heardFrom_ = heard_.size();
        readFrom_ = port_->read;
        sentFrom_ = peer_.Written();
    }
    // The link's wait has reached what it waits for (it ends so by itself).
    static bool WaitReached(const TFormSerial &link)
    {
        switch (link.WaitMode) {
        case 1:
            return link.Target1Found || link.Target2Found;
        case 3:
            return link.Room == 0;
        default:
            return link.Target2Seen;
        }
    }
    void Pace()
    {
        if (link_->WaitMode == -1 || link_->TimedOut || WaitReached(*link_) || link_->PortDevice != device())
            return;
        const bool allHeard = heard_.size() - heardFrom_ >= port_->written - writtenFrom_;
        const bool allRead = peer_.Unwritten() == 0 && port_->read - readFrom_ >= peer_.Written() - sentFrom_;
        if (allHeard && allRead)
            link_->TimedOut = true;
    }

    // Nothing overtakes a held answer.
    void Send(const QByteArray &bytes)
    {
        if (holding_)
            held_ += bytes;
        else if (!bytes.isEmpty() && !gone_)
            peer_.Send(bytes);
    }

    bool ok_ = false;
    QString error_;
    std::unique_ptr<toolsim::ProtocolModel> model_;
    PtyPeer peer_;
    QByteArray heard_;
    QByteArray silentAfter_;
    std::function<QByteArray(const QByteArray &)> rewrite_;
    std::optional<toolsim::LineFault> fault_;
    std::unique_ptr<toolsim::FaultyLine> line_;
    TFormSerial *link_ = nullptr;
    CountedSerialPort *port_ = nullptr;
    QTimer pacer_;
    int64_t writtenFrom_ = 0, heardFrom_ = 0, readFrom_ = 0, sentFrom_ = 0;
    bool gone_ = false;
    bool holding_ = false;
    QByteArray held_;
};

} // namespace testing_support
