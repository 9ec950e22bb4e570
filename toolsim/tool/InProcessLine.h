#pragma once
// The in-process transport: the simulated tool at the end of a line that
// exists only in memory, for fast tests in virtual time. Bytes written go
// straight to the protocol model; its answer waits to be read.
#include "toolsim/tool/ProtocolModel.h"

#include <QByteArray>
#include <QByteArrayView>
#include <cstdint>
#include <utility>

namespace toolsim {

// A clock that moves only when told to.
class VirtualClock {
public:
    explicit VirtualClock(int64_t start) : now_(start) {}
    int64_t Now() const { return now_; }
    void Advance(int64_t seconds) { now_ += seconds; }

private:
    int64_t now_;
};

class InProcessLine {
public:
    InProcessLine(ToolState state, int64_t start, ProtocolModel::SurveySource source = {});

    void SetBaud(int baud) { baud_ = baud; }
    int Baud() const { return baud_; }
    // Sends bytes to the tool; its answer is appended to what waits to be read.
    void Write(QByteArrayView bytes) { pending_ += model_.Receive(bytes, baud_); }
    // Everything the tool has answered since the last read.
    QByteArray Read() { return std::exchange(pending_, {}); }
    // Write, then read: one exchange.
    QByteArray Exchange(QByteArrayView bytes)
    {
        Write(bytes);
        return Read();
    }

    VirtualClock &Clock() { return clock_; }
    ProtocolModel &Model() { return model_; }

private:
    VirtualClock clock_;
    ProtocolModel model_;
    int baud_ = 9600;
    QByteArray pending_;
};

} // namespace toolsim
