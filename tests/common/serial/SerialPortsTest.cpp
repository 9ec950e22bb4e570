// Opening and closing the port over a pseudo-terminal; the port list, its
// selection and ports that come and go, from a list of the test's own.
#include "LinkFixture.h"

#include "platform/ChoiceField.h"
#include "platform/ui/ComboChoiceField.h"

#include <QComboBox>

#include <QDir>
#include <unistd.h>

using platform::ListChoiceField;
using platform::MessageIcon;
using platform::SerialPortEntry;
using testing_support::LinkFixture;

namespace {

class SerialPorts : public LinkFixture {};

TEST_F(SerialPorts, OpenReopenAndClose)
{
    OpenOnPeer();
    EXPECT_TRUE(Log().contains(("Success opening port " + peer.device() + " at 38400 baud.").toUtf8()));
    // Opening an open port closes it first and opens it again.
    EXPECT_EQ(link.OpenPort(), 0);
    EXPECT_TRUE(Log().contains(("CloseComm:  port was active (" + peer.device() + ")").toUtf8()));
    peer.Answer("V", ">");
    EXPECT_EQ(link.iWaitForChar("V", '>', 0, 5000), 1);

    EXPECT_EQ(link.CloseComm(), 0);
    EXPECT_FALSE(link.PortOpen);
    EXPECT_EQ(link.CloseComm(), 0);
    EXPECT_TRUE(Log().contains("CloseComm: port was inactive"));
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SerialPorts, NoPortSelectedGivesTheTwoInvalidPortTexts)
{
    EXPECT_EQ(link.OpenPort(), -1);
    EXPECT_EQ(link.CloseComm(), -1);
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_TRUE(boxes.Shown()[0].text.startsWith("Invalid COM port. Please run Setup. (fSerial.cpp:"));
    EXPECT_TRUE(boxes.Shown()[1].text.startsWith("Invalid COM port. Please run Options Setup. (fSerial.cpp:"));
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("Error"));
}

TEST_F(SerialPorts, PortsThatCannotBeOpenedAreReported)
{
    // A missing device, and a file that is no terminal.
    temp.write(QStringLiteral("plain.txt"), "data");
    link.BaudRate = 9600;
    for (const QString &device : {temp.file(QStringLiteral("ttyNothing")), temp.file(QStringLiteral("plain.txt"))}) {
        link.PortDevice = device;
        EXPECT_EQ(link.OpenPort(), -1);
        EXPECT_EQ(boxes.Last().text, "Unable to open " + device + ".");
    }
    EXPECT_EQ(temp.read(QStringLiteral("plain.txt")), QByteArray("data"));

    // A port another program holds by its lock file.
    const QString lock = QDir::tempPath() + "/LCK.." + peer.device().mid(5).replace('/', '_');
    {
        QFile file(lock);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray::number(static_cast<qint64>(getppid())).rightJustified(10) + "\n");
    }
    link.PortDevice = peer.device();
    EXPECT_EQ(link.OpenPort(), -1);
    QFile::remove(lock);
    // Said with the holder its lock names (a lock in the old format names no program: the system does).
    QFile comm(QStringLiteral("/proc/%1/comm").arg(getppid()));
    ASSERT_TRUE(comm.open(QIODevice::ReadOnly));
    EXPECT_EQ(boxes.Last().text, "Unable to open " + peer.device() + ". Port in use by another program: "
                                     + QString::fromUtf8(comm.readAll().trimmed())
                                     + QStringLiteral(" (process %1).").arg(getppid()));
    EXPECT_FALSE(link.PortOpen);

    // A rate the port cannot take.
    link.BaudRate = 0;
    EXPECT_EQ(link.ChangeBaud(), -1);
    EXPECT_TRUE(boxes.Last().text.startsWith("Error opening port " + peer.device() + " (fSerial.cpp:"));
    EXPECT_FALSE(link.PortOpen);
    EXPECT_TRUE(Log().contains(("Changing baud rate on " + peer.device() + " - set baud rate to 0").toUtf8()));
    link.BaudRate = 1200;
    EXPECT_EQ(link.ChangeBaud(), 0);
}

TEST_F(SerialPorts, ListMarksHeldPortsAndSelectionPrefersFreeOnes)
{
    struct Case {
        std::vector<SerialPortEntry> ports;
        QString current;
        bool open;
        QStringList items;
        QString chosen;
    };
    const QString usb = QStringLiteral("/dev/ttyUSB0");
    const QString acm = QStringLiteral("/dev/ttyACM0");
    const Case cases[] = {
        {{{acm, false}, {usb, false}}, usb, false, {acm, usb}, usb},
        {{{acm, true}, {usb, false}}, QString(), false, {acm + " *", usb}, usb},
        {{{acm, true}, {usb, true}}, QString(), false, {acm + " *", usb + " *"}, acm},
        {{{acm, false}, {usb, true}}, usb, true, {acm, usb + " (connected)"}, usb},
        // Open but listed plainly: not matched, the first free port is taken.
        {{{acm, false}, {usb, false}}, usb, true, {acm, usb}, acm},
    };
    for (const Case &c : cases) {
        machinePorts = c.ports;
        link.PortDevice = c.current;
        link.PortOpen = c.open;
        ListChoiceField combo;
        EXPECT_EQ(link.SelectPort(combo), 0);
        EXPECT_EQ(combo.items(), c.items);
        EXPECT_EQ(link.PortDevice, c.chosen);
    }
    link.PortOpen = false;
    EXPECT_EQ(boxes.Count(), 0u);
}

TEST_F(SerialPorts, ATypedPortStaysChosenWhileItExists)
{
    const QString acm = QStringLiteral("/dev/ttyACM0");
    machinePorts = {{acm, false}};
    // A pseudo-terminal is not among the machine's ports: typed into the
    // combo it is taken, and every later listing keeps it chosen.
    QComboBox box;
    box.setEditable(true);
    platform::ComboChoiceField combo(&box);
    EXPECT_EQ(link.SelectPort(combo), 0);
    EXPECT_EQ(link.PortDevice, acm);
    box.setEditText(peer.device());
    QString name;
    link.PortFromCombo(combo, name);
    EXPECT_EQ(link.PortDevice, peer.device());
    for (int listing = 0; listing < 2; ++listing) {
        EXPECT_EQ(link.SelectPort(combo), 0);
        EXPECT_EQ(link.PortDevice, peer.device());
        EXPECT_EQ(box.currentText(), peer.device());
        EXPECT_EQ(box.count(), 2);
    }
    EXPECT_EQ(boxes.Count(), 0u);

    // Gone, it is reported and the first port is chosen instead.
    const QString gone = temp.file(QStringLiteral("pts-gone"));
    link.PortDevice = gone;
    EXPECT_EQ(link.SelectPort(combo), 0);
    EXPECT_EQ(link.PortDevice, acm);
    EXPECT_EQ(box.count(), 1);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Com port ") + gone + QStringLiteral(" not found; ") + acm
                                     + QStringLiteral(" selected."));
    EXPECT_EQ(boxes.Last().icon, MessageIcon::Warning);
}

TEST_F(SerialPorts, SelectionFillsARealComboBox)
{
    machinePorts = {{QStringLiteral("/dev/ttyACM0"), true}, {QStringLiteral("/dev/ttyUSB0"), false}};
    QComboBox box;
    box.addItem(QStringLiteral("stale"));
    platform::ComboChoiceField combo(&box);
    EXPECT_EQ(link.SelectPort(combo), 0);
    ASSERT_EQ(box.count(), 2);
    EXPECT_EQ(box.itemText(0), QStringLiteral("/dev/ttyACM0 *"));
    EXPECT_EQ(box.currentText(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(link.PortDevice, QStringLiteral("/dev/ttyUSB0"));
}

// The list's marks are no part of a port's name; a name of a port's own
// that ends as a mark does is that port's.
TEST_F(SerialPorts, PortFromComboDropsTheMarks)
{
    machinePorts = {{QStringLiteral("/dev/ttyUSB1"), true}, {QStringLiteral("/dev/ttyS3"), true},
                    {QStringLiteral("/dev/ttyACM2"), false}, {QStringLiteral("/dev/adapter *"), false},
                    {QStringLiteral("/dev/adapter (connected)"), false}};
    link.PortDevice = QStringLiteral("/dev/ttyUSB1");
    link.PortOpen = true;
    ListChoiceField combo;
    link.ListPorts(combo);
    link.PortOpen = false;
    EXPECT_EQ(combo.items(), (QStringList{QStringLiteral("/dev/ttyUSB1 (connected)"), QStringLiteral("/dev/ttyS3 *"),
                                          QStringLiteral("/dev/ttyACM2"), QStringLiteral("/dev/adapter *"),
                                          QStringLiteral("/dev/adapter (connected)")}));
    const char *expected[] = {"/dev/ttyUSB1", "/dev/ttyS3", "/dev/ttyACM2", "/dev/adapter *", "/dev/adapter (connected)"};
    for (int i = 0; i < 5; ++i) {
        combo.setCurrentIndex(i);
        QString name = QStringLiteral("stale");
        EXPECT_EQ(link.PortFromCombo(combo, name), QString()); // no such device here
        EXPECT_EQ(name, QString());
        EXPECT_EQ(link.PortDevice, QString::fromLatin1(expected[i]));
    }
}

TEST_F(SerialPorts, NoPortsOnTheMachine)
{
    link.PortDevice = QStringLiteral("/dev/ttyUSB0");
    ListChoiceField combo;
    EXPECT_EQ(link.SelectPort(combo), 1);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("No serial ports available. Please add a serial port."));
    EXPECT_EQ(boxes.Last().icon, MessageIcon::Warning);
    EXPECT_EQ(link.PortDevice, QStringLiteral("/dev/ttyUSB0"));
}

TEST_F(SerialPorts, ArrivingPortClosesTheOpenOneAndIsSelected)
{
    OpenOnPeer();
    machinePorts = {{QStringLiteral("/dev/ttyUSB0"), false}};
    link.Watcher().Poll();
    EXPECT_FALSE(link.PortOpen);
    EXPECT_EQ(link.PortDevice, QStringLiteral("/dev/ttyUSB0"));
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Com port /dev/ttyUSB0 added to system!"));
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("Info"));
    // The next poll sees no change.
    link.Watcher().Poll();
    EXPECT_EQ(boxes.Count(), 1u);
}

TEST_F(SerialPorts, RemovalOfTheSelectedPortDeselectsIt)
{
    const QString usb = QStringLiteral("/dev/ttyUSB0");
    const QString acm = QStringLiteral("/dev/ttyACM0");
    machinePorts = {{acm, false}, {usb, false}};
    link.Watcher().Poll();
    boxes.Clear();
    OpenOnPeer();

    // Another port goes: only the notice.
    machinePorts = {{usb, false}};
    link.Watcher().Poll();
    EXPECT_TRUE(link.PortOpen);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, "Com port " + acm + " removed from system!");

    // The selected one goes.
    link.vOnDeviceChange(TFormSerial::DeviceChange::Removal, peer.device());
    EXPECT_FALSE(link.PortOpen);
    EXPECT_TRUE(link.PortDevice.isEmpty());
    ASSERT_EQ(boxes.Count(), 2u); // one event, one box
    EXPECT_EQ(boxes.Shown()[1].text,
              "Com port " + peer.device() + " removed from system!\nSelected com port removed.");
    EXPECT_EQ(boxes.Shown()[1].icon, MessageIcon::Warning);
    EXPECT_EQ(link.OpenPort(), -1); // "Invalid COM port" until a port is chosen
}

TEST_F(SerialPorts, NoticesCanBeTurnedOff)
{
    link.ShowPortNotices = false;
    link.PortDevice = QStringLiteral("/dev/ttyUSB0");
    machinePorts = {{QStringLiteral("/dev/ttyUSB0"), false}};
    link.Watcher().Poll(); // arrival: selected, no box
    machinePorts.clear();
    link.Watcher().Poll(); // removal: deselected, no box
    EXPECT_TRUE(link.PortDevice.isEmpty());
    EXPECT_EQ(boxes.Count(), 0u);
}

} // namespace

// The chosen port outside the machine's list (a pseudo-terminal, or a link
// to one, as /dev/serial/by-id names an adapter) goes away while closed (the
// setup form open, say) and comes back: each told as a port of the list is,
// and the port list follows.
TEST(SerialPortsOutsideTheList, AreFollowedWhileClosed)
{
    SetDialogsBuild(DialogsBuild::Corvell);
    for (const bool throughLink : {false, true}) {
        SCOPED_TRACE(throughLink ? "a link to a pseudo-terminal" : "a pseudo-terminal");
        testing_support::TempDir temp;
        LogFilePath = temp.file(QStringLiteral("CorvellLog.txt"));
        platform::ScriptedMessageService boxes;
        TFormSerial link{nullptr, [] { return std::vector<SerialPortEntry>(); }};
        auto peer = std::make_unique<testing_support::PtyPeer>();
        const QString port = throughLink ? temp.file(QStringLiteral("ttyAdapter")) : peer->device();
        const auto pointAt = [&](const QString &device) {
            QFile::remove(port);
            return ::symlink(QFile::encodeName(device).constData(), QFile::encodeName(port).constData()) == 0;
        };
        if (throughLink) {
            ASSERT_TRUE(pointAt(peer->device()));
        }
        link.PortDevice = port;
        link.Watcher().Poll(); // a newly chosen port is taken as it stands
        ListChoiceField combo;
        link.ListPorts(combo);
        EXPECT_EQ(combo.itemText(0), port);
        EXPECT_EQ(boxes.Count(), 0u);

        peer.reset();
        link.Watcher().Poll();
        ASSERT_EQ(boxes.Count(), 1u); // one event, one box
        EXPECT_EQ(boxes.Shown()[0].text, "Com port " + port + " removed from system!\nSelected com port removed.");
        EXPECT_EQ(boxes.Shown()[0].icon, MessageIcon::Warning);
        EXPECT_TRUE(link.PortDevice.isEmpty());
        link.ListPorts(combo);
        EXPECT_EQ(combo.count(), 0);
        link.Watcher().Poll(); // told once
        EXPECT_EQ(boxes.Count(), 1u);
        if (!throughLink)
            continue; // a new pseudo-terminal takes whatever number is free

        // The adapter comes back under its name.
        peer = std::make_unique<testing_support::PtyPeer>();
        ASSERT_TRUE(pointAt(peer->device()));
        link.Watcher().Poll();
        ASSERT_EQ(boxes.Count(), 2u);
        EXPECT_EQ(boxes.Last().text, "Com port " + port + " added to system!");
        EXPECT_EQ(boxes.Last().icon, MessageIcon::Information);
        EXPECT_EQ(link.PortDevice, port);
        link.BaudRate = 9600;
        EXPECT_EQ(link.OpenPort(), 0);
        EXPECT_EQ(link.CloseComm(), 0);
        link.Watcher().Poll();
        EXPECT_EQ(boxes.Count(), 2u);
    }
    LogFilePath.clear();
}
