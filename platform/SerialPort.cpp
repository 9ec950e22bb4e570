#include "platform/SerialPort.h"

#include "platform/PortLock.h"

#include <QSerialPort>
#include <QSet>
#include <poll.h>

namespace platform {

namespace {

QSet<QString> &DevicesOpenHere()
{
    static QSet<QString> devices;
    return devices;
}

// The port's line hung up: its device was removed (a USB adapter pulled) or
// its other end closed (a pseudo-terminal's). A read then finds the end of the
// data with no error of its own, so the serial port's error text would be
// whatever the system said last about something else.
bool HungUp(int fd)
{
    pollfd line{fd, POLLIN, 0};
    return fd >= 0 && ::poll(&line, 1, 0) == 1 && (line.revents & POLLHUP) != 0;
}

} // namespace

bool SerialDeviceOpenHere(const QString &device) { return DevicesOpenHere().contains(device); }

DeviceSerialPort::DeviceSerialPort(QObject *parent) : SerialPort(parent), port_(std::make_unique<QSerialPort>())
{
    port_->setReadBufferSize(kInputBufferSize);
    connect(port_.get(), &QSerialPort::readyRead, this, &SerialPort::ReadyRead);
    connect(port_.get(), &QSerialPort::errorOccurred, this, &DeviceSerialPort::OnError);
}

DeviceSerialPort::~DeviceSerialPort() { Close(); }

bool DeviceSerialPort::Open(const QString &device, int32_t baud, QString *error)
{
    Close();
    port_->setPortName(device);
    // The port's own lock stands in for this program's claim while it is open.
    StepAsideForOpen(device);
    // Settings made before the open are applied by it.
    const bool opened = baud > 0 && port_->setBaudRate(baud) && port_->setDataBits(QSerialPort::Data8)
        && port_->setParity(QSerialPort::NoParity) && port_->setStopBits(QSerialPort::OneStop)
        && port_->setFlowControl(QSerialPort::NoFlowControl) && port_->open(QIODevice::ReadWrite);
    if (!opened) {
        if (error)
            *error = baud > 0 ? port_->errorString() : QStringLiteral("invalid baud rate");
        port_->close();
        port_->clearError();
        ComeBackAfterClose(device);
        return false;
    }
    // Pseudo-terminals have no modem lines: failing to lower them is no error.
    port_->setDataTerminalReady(false);
    port_->setRequestToSend(false);
    port_->clearError();
    device_ = device;
    DevicesOpenHere().insert(device_);
    return true;
}

void DeviceSerialPort::Close()
{
    if (port_->isOpen())
        port_->close();
    port_->clearError();
    if (!device_.isEmpty()) {
        DevicesOpenHere().remove(device_);
        ComeBackAfterClose(device_);
    }
    device_.clear();
}

bool DeviceSerialPort::IsOpen() const { return port_->isOpen(); }

void DeviceSerialPort::PurgeInput()
{
    if (port_->isOpen())
        port_->clear(QSerialPort::Input);
}

void DeviceSerialPort::PurgeOutput()
{
    if (port_->isOpen())
        port_->clear(QSerialPort::Output);
}

bool DeviceSerialPort::Write(const QByteArray &bytes)
{
    if (!port_->isOpen() || port_->write(bytes) != bytes.size())
        return false;
    port_->flush();
    return true;
}

bool DeviceSerialPort::WriteBlock(const QByteArray &bytes)
{
    // Bounds the wait for a line that takes nothing (a stalled peer).
    constexpr int kStallMs = 30000;
    if (!port_->isOpen() || port_->write(bytes) != bytes.size())
        return false;
    while (port_->isOpen() && port_->bytesToWrite() > 0)
        if (!port_->waitForBytesWritten(kStallMs))
            return false;
    return port_->isOpen();
}

void DeviceSerialPort::RaiseModemLines()
{
    if (!port_->isOpen())
        return;
    port_->setDataTerminalReady(true);
    port_->setRequestToSend(true);
    port_->clearError();
}

QByteArray DeviceSerialPort::Read(int64_t maxBytes)
{
    if (!port_->isOpen())
        return {};
    return port_->read(maxBytes);
}

void DeviceSerialPort::OnError()
{
    const QSerialPort::SerialPortError code = port_->error();
    if (code == QSerialPort::NoError || !port_->isOpen())
        return;
    // Modem-line and similar refusals leave the line usable.
    if (code == QSerialPort::UnsupportedOperationError) {
        port_->clearError();
        return;
    }
    const QString reason = HungUp(static_cast<int>(port_->handle())) ? QString::fromLatin1(kHungUp) : port_->errorString();
    Close();
    emit Failed(reason);
}

} // namespace platform
