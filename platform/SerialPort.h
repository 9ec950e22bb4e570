#pragma once
// The serial line as the programs use it: a device path (/dev/ttyUSB0,
// /dev/ttyACM0, /dev/ttyS0 or a pseudo-terminal) at a chosen rate, 8 data bits,
// no parity, one stop bit, no flow control, DTR and RTS low until raised.
//
// SerialPort is the small interface the tool link is written against;
// DeviceSerialPort puts a QSerialPort behind it. Received bytes wait in a
// bounded input buffer until Read takes them; ReadyRead announces them on the
// thread that owns the port. After the peer has gone (adapter unplugged,
// pseudo-terminal closed) a read error would repeat endlessly: the port closes
// itself on the first one and reports it through Failed, with the system's
// reason, or kHungUp when the line hung up.
#include <QByteArray>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QSerialPort;

namespace platform {

// Why a port failed whose line hung up.
inline constexpr char kHungUp[] = "the line hung up; its device was removed or the line was closed";

class SerialPort : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~SerialPort() override = default;

    // Opens `device` at `baud`; false (with the reason) when it cannot.
    virtual bool Open(const QString &device, int32_t baud, QString *error) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    // Discard what waits to be read resp. to be sent, in the driver as well.
    virtual void PurgeInput() = 0;
    virtual void PurgeOutput() = 0;
    // Hands the bytes to the driver at once (not only when the event loop runs).
    virtual bool Write(const QByteArray &bytes) = 0;
    // Writes the bytes and returns once the driver has taken them all (or the
    // line refuses them for a long time): false when not all were taken.
    virtual bool WriteBlock(const QByteArray &bytes) = 0;
    // At most `maxBytes` of the bytes received so far ("" when none).
    virtual QByteArray Read(int64_t maxBytes) = 0;
    // Raises DTR and RTS (a line without modem lines is no error).
    virtual void RaiseModemLines() = 0;

signals:
    void ReadyRead();
    // The port failed while open and has closed itself.
    void Failed(const QString &reason);
};

class DeviceSerialPort : public SerialPort {
    Q_OBJECT
public:
    // Size of the input buffer the port keeps before Read.
    static constexpr int64_t kInputBufferSize = 8192;

    explicit DeviceSerialPort(QObject *parent = nullptr);
    ~DeviceSerialPort() override;

    bool Open(const QString &device, int32_t baud, QString *error) override;
    void Close() override;
    bool IsOpen() const override;
    void PurgeInput() override;
    void PurgeOutput() override;
    bool Write(const QByteArray &bytes) override;
    bool WriteBlock(const QByteArray &bytes) override;
    QByteArray Read(int64_t maxBytes) override;
    void RaiseModemLines() override;

private:
    void OnError();

    std::unique_ptr<QSerialPort> port_;
    QString device_;
};

// True while a port of this process has `device` open.
bool SerialDeviceOpenHere(const QString &device);

} // namespace platform
