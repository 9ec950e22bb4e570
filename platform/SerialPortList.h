#pragma once
// The serial ports of the machine: the list, a probe whether a port can be
// taken, the device behind a port, and a watcher that reports ports that
// appear or disappear (the stand-in for the device-change broadcast).
//
// A port is named by its device path. "Held" means the system would refuse it
// to us: this process has it open, or another program holds its lock file.
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <vector>

namespace platform {

struct SerialPortEntry {
    QString device; // e.g. /dev/ttyUSB0
    bool held = false;
};

// The ports of the machine in natural order (ttyACM0, ttyS0, ttyS2, ttyS10, ttyUSB0).
std::vector<SerialPortEntry> ListSerialDevices();

// Who lists the ports: the machine's list, or a list of a test's own.
using SerialPortEnumerator = std::function<std::vector<SerialPortEntry>()>;

enum class SerialProbe { Free, InUse, Failed };
// Tries to take `device` for reading and writing as the port would and lets it
// go again: InUse when another program holds it, Failed when it is missing,
// not a terminal or not ours to open.
SerialProbe ProbeSerialDevice(const QString &device);

// What the system tells of the device behind a port (its description, else
// the device file it leads to); "" when there is no such port.
QString SerialDeviceDescription(const QString &device);

// True while `device` is there as a character device (a link to one counts).
bool SerialDeviceExists(const QString &device);

// Compares the port list with the one seen before, at every Poll (and every
// interval once started), and reports each port that came or went.
//
// The chosen port is followed as well when the list lacks it (a path the
// user typed: a pseudo-terminal, a link under /dev/serial/by-id, an adapter
// the list does not find): its going and coming back are reported as the
// list's are. A port is followed from the moment it is chosen (Chosen), as
// it stood then; a chosen port that the watcher learns of only at a poll
// is taken as it stands, without a report. One that went away stays
// followed until another is chosen, so its return is reported too.
class SerialPortWatcher : public QObject {
    Q_OBJECT
public:
    explicit SerialPortWatcher(SerialPortEnumerator enumerator = ListSerialDevices, QObject *parent = nullptr);

    // `chosen` gives the chosen port at each poll ("" none: the last one
    // stays followed); a change of it since the last poll or Chosen chooses.
    void Follow(std::function<QString()> chosen) { chosen_ = std::move(chosen); }
    // `device` is chosen now (or awaited: the operator's choice while another
    // port stands in for it): followed from here on as it stands now, so a
    // removal before the next poll is reported.
    void Chosen(const QString &device);
    // `device` is the operator's port while another one stands in for it
    // ("" none): its return is reported (Arrived) once, whatever port is
    // chosen or opened meanwhile.
    void Awaited(const QString &device) { awaited_ = device; }
    // The port followed outside the list: the chosen one, or the one last
    // chosen while none is ("" none).
    const QString &Followed() const { return followed_; }
    void Start(int intervalMs = 1000);
    void Poll();

signals:
    void Arrived(const QString &device);
    void Removed(const QString &device);

private:
    SerialPortEnumerator enumerator_;
    std::vector<QString> known_;
    std::function<QString()> chosen_;
    QString seenChosen_;          // what `chosen_` gave when last looked at
    QString followed_;            // the chosen port outside the list ("" none)
    bool followedThere_ = false;  // as the last poll found it
    QString awaited_;             // the operator's port while another stands in ("" none)
    QTimer timer_;
};

} // namespace platform
