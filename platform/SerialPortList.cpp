/*
 * Lists serial ports in natural order, each marked held or not, and probes whether a port can be
 * opened, describes it or checks that it exists. SerialPortWatcher keeps the last enumeration in
 * known_ and compares each Poll's fresh list against it. Alongside that, it tracks one followed
 * path outside the list by stat, switching to it when the chosen source changes. It reports an
 * awaited port's return once. Removals are emitted before arrivals.
 */
#include "platform/SerialPortList.h"

#include "platform/PortLock.h"
#include "platform/SerialPort.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace platform {

std::vector<SerialPortEntry> ListSerialDevices()
{
    std::vector<SerialPortEntry> ports;
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        const QString device = info.systemLocation();
        ports.push_back({device, SerialDeviceOpenHere(device) || PortHolderOf(device).has_value()});
    }
    QCollator natural;
    natural.setNumericMode(true);
    std::sort(ports.begin(), ports.end(),
              [&](const SerialPortEntry &a, const SerialPortEntry &b) { return natural.compare(a.device, b.device) < 0; });
    return ports;
}

SerialProbe ProbeSerialDevice(const QString &device)
{
    if (PortHolderOf(device).has_value())
        return SerialProbe::InUse;
    const QByteArray path = QFile::encodeName(device);
    // O_NONBLOCK keeps the open from waiting on modem lines, and O_NOCTTY keeps the device from
    // becoming the controlling terminal. Only EBUSY counts as in use; other failures are Failed.
    const int fd = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return errno == EBUSY ? SerialProbe::InUse : SerialProbe::Failed;
    const bool terminal = isatty(fd) == 1;
    ::close(fd);
    return terminal ? SerialProbe::Free : SerialProbe::Failed;
}

QString SerialDeviceDescription(const QString &device)
{
    for (const QSerialPortInfo &info : QSerialPortInfo::availablePorts()) {
        if (info.systemLocation() != device)
            continue;
        if (!info.description().isEmpty())
            return info.description();
        return QFileInfo(device).canonicalFilePath();
    }
    return {};
}

bool SerialDeviceExists(const QString &device)
{
    struct stat status {};
    return !device.isEmpty() && ::stat(QFile::encodeName(device).constData(), &status) == 0
        && S_ISCHR(status.st_mode);
}

SerialPortWatcher::SerialPortWatcher(SerialPortEnumerator enumerator, QObject *parent)
    : QObject(parent), enumerator_(std::move(enumerator))
{
    // The first list is taken as already known, so ports present at construction never raise
    // Arrived.
    for (const SerialPortEntry &entry : enumerator_())
        known_.push_back(entry.device);
    connect(&timer_, &QTimer::timeout, this, &SerialPortWatcher::Poll);
}

void SerialPortWatcher::Chosen(const QString &device)
{
    followed_ = device;
    followedThere_ = SerialDeviceExists(device);
    // The current value of chosen_ is recorded, so the next Poll does not treat this same choice
    // as a change.
    seenChosen_ = chosen_ ? chosen_() : device;
}

void SerialPortWatcher::Start(int intervalMs) { timer_.start(intervalMs); }

void SerialPortWatcher::Poll()
{
    std::vector<QString> now;
    for (const SerialPortEntry &entry : enumerator_())
        now.push_back(entry.device);
    const std::vector<QString> before = std::exchange(known_, now);
    const auto listed = [](const std::vector<QString> &list, const QString &device) {
        return std::find(list.begin(), list.end(), device) != list.end();
    };
    // A changed choice switches the followed port only when it is non-empty and differs. Its
    // presence is taken as it stands, so no signal follows for it.
    if (const QString chosen = chosen_ ? chosen_() : QString(); chosen != seenChosen_) {
        seenChosen_ = chosen;
        if (!chosen.isEmpty() && chosen != followed_) {
            followed_ = chosen;
            followedThere_ = SerialDeviceExists(chosen);
        }
    }
    bool followedCame = false;
    bool followedWent = false;
    // The followed port is stat-checked only while neither list names it; otherwise the list
    // comparison reports it and followedThere_ keeps its last value. For example, a port present
    // at Chosen and gone at this poll yields followedWent.
    if (!followed_.isEmpty() && !listed(before, followed_) && !listed(now, followed_)) {
        const bool there = SerialDeviceExists(followed_);
        followedCame = there && !followedThere_;
        followedWent = !there && followedThere_;
        followedThere_ = there;
    }
    // The awaited port back: reported here unless the list or the followed port reports it.
    QString awaitedCame;
    if (!awaited_.isEmpty() && (listed(now, awaited_) || SerialDeviceExists(awaited_))) {
        // The awaited port is cleared once seen, in the list or on disk. It gets its own Arrived
        // only if neither the list's arrivals nor the followed port's arrival already names it.
        if (!listed(now, awaited_) && !(followedCame && awaited_ == followed_))
            awaitedCame = awaited_;
        awaited_.clear();
    }
    // Reported after the list is updated, so a handler that polls again sees no repeat.
    const QString followed = followed_;
    for (const QString &device : before)
        if (!listed(now, device))
            emit Removed(device);
    if (followedWent)
        emit Removed(followed);
    for (const QString &device : now)
        if (!listed(before, device))
            emit Arrived(device);
    if (followedCame)
        emit Arrived(followed);
    if (!awaitedCame.isEmpty())
        emit Arrived(awaitedCame);
}

} // namespace platform
