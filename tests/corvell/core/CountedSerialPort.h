#pragma once
// The machine's serial device as the link uses it, counting the bytes the
// link writes to it and reads from it, and telling each purge: what a test
// needs to know that everything said on the line has been heard.
#include "platform/SerialPort.h"

#include <cstdint>
#include <functional>

namespace testing_support {

class CountedSerialPort : public platform::SerialPort {
public:
    CountedSerialPort()
    {
        connect(&device_, &platform::SerialPort::ReadyRead, this, &platform::SerialPort::ReadyRead);
        connect(&device_, &platform::SerialPort::Failed, this, &platform::SerialPort::Failed);
    }

    bool Open(const QString &device, int32_t baud, QString *error) override { return device_.Open(device, baud, error); }
    void Close() override { device_.Close(); }
    bool IsOpen() const override { return device_.IsOpen(); }
    void PurgeInput() override
    {
        device_.PurgeInput();
        if (purged)
            purged();
    }
    void PurgeOutput() override
    {
        device_.PurgeOutput();
        if (purged)
            purged();
    }
    bool Write(const QByteArray &bytes) override { return Count(device_.Write(bytes), bytes); }
    bool WriteBlock(const QByteArray &bytes) override { return Count(device_.WriteBlock(bytes), bytes); }
    QByteArray Read(int64_t maxBytes) override
    {
        QByteArray bytes = device_.Read(maxBytes);
        read += bytes.size();
        if (received && !bytes.isEmpty())
            received(bytes);
        return bytes;
    }
    void RaiseModemLines() override { device_.RaiseModemLines(); }

    int64_t written = 0; // bytes the device took
    int64_t read = 0;    // bytes the link took from it
    // Called after each purge (what it discarded is neither heard nor read).
    std::function<void()> purged;
    // Called with the bytes of each read, before the link looks at them.
    std::function<void(const QByteArray &)> received;

private:
    bool Count(bool taken, const QByteArray &bytes)
    {
        if (taken)
            written += bytes.size();
        return taken;
    }

    platform::DeviceSerialPort device_;
};

} // namespace testing_support
