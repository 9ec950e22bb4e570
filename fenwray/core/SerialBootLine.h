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
