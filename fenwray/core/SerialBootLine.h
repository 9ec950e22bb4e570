#pragma once
// The bootloader dialogue's line in the program: the serial link in its
// firmware loader build.
#include "fenwray/core/BootloaderUpload.h"
#include "lib/common/fSerial.h"

class TSerialBootLine : public TBootloaderLine {
public:
    explicit TSerialBootLine(TFormSerial &link) : link_(link) {}

    int32_t OpenPort(const QString &device, int32_t baud) override
    {
        link_.PortDevice = device;
        link_.BaudRate = baud;
        return link_.OpenPort();
    }
    bool PortOpen() const override { return link_.PortOpen; }
    void RaiseModemLines() override { link_.RaiseModemLines(); }
    int32_t WriteByte(char byte) override { return link_.WriteByte(byte); }
    bool WriteBlock(const QByteArray &block) override { return link_.WriteBlock(block); }
    void Pause(int32_t ms) override { link_.Delay(ms); }

private:
    TFormSerial &link_;
};

// A lost line ends the upload that runs, which says so in its own error;
// with none running the port's removal tells it.
inline void FollowLineLoss(TFormSerial &link, TBootloaderUpload &upload)
{
    QObject::connect(&link, &TFormSerial::PortFailed, &upload, [&link, &upload](const QString &reason) {
        if (upload.CancelAllowed())
            link.FailureTold();
        upload.LineLost(reason);
    });
}
