// The serial link in the firmware loader's build: failures reported as 1,
// port notices always shown, received chunks handed whole to a receiver,
// blocks written in one piece and the modem lines raised.
#include "LinkFixture.h"

#include <QDeadlineTimer>

using testing_support::LinkFixture;

namespace {

class LoaderBuild : public LinkFixture {
protected:
    LoaderBuild()
    {
        SetDialogsBuild(DialogsBuild::Fenwray);
        link.SetBuild(SerialLinkBuild::Fenwray);
        link.SetReceiver([this](const QByteArray &chunk) { chunks.append(chunk); });
        host.debugVisible = true;
    }
    bool WaitForReceived(const QByteArray &all)
    {
        QDeadlineTimer guard(60000); // against a hang only
        while (chunks.join() != all && !guard.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
        return chunks.join() == all;
    }

    QList<QByteArray> chunks;
};

TEST_F(LoaderBuild, FailuresAreOneAndChangeBaudAlwaysZero)
{
    EXPECT_EQ(link.OpenPort(), 1);
    EXPECT_EQ(link.CloseComm(), 1);
    link.PortDevice = temp.file(QStringLiteral("ttyNothing"));
    link.BaudRate = 9600;
    EXPECT_EQ(link.OpenPort(), 1);
    EXPECT_EQ(link.ChangeBaud(), 0);
    EXPECT_FALSE(link.PortOpen);
    EXPECT_EQ(boxes.Count(), 4u);
}

TEST_F(LoaderBuild, PortNoticesCannotBeTurnedOff)
{
    link.ShowPortNotices = false;
    machinePorts = {{QStringLiteral("/dev/ttyUSB0"), false}};
    link.Watcher().Poll();
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().text, QStringLiteral("Com port /dev/ttyUSB0 added to system!"));
}

TEST_F(LoaderBuild, ReceivedChunksGoWholeAndInOrderToTheReceiverOnly)
{
    OpenOnPeer();
    peer.Send("V3.3>");
    ASSERT_TRUE(WaitForReceived("V3.3>"));
    QByteArray big(20000, '&');
    peer.Send(big);
    ASSERT_TRUE(WaitForReceived("V3.3>" + big));
    EXPECT_TRUE(host.receivedEcho.isEmpty()); // the receiver echoes what it wants
}

TEST_F(LoaderBuild, BlocksAndBytesReachTheLineAndOnlyBytesAreEchoed)
{
    EXPECT_EQ(link.WriteByte('H'), 1); // closed: not sent, still echoed
    EXPECT_FALSE(link.WriteBlock("data\n"));
    EXPECT_EQ(host.sentEcho, QStringLiteral("H"));

    OpenOnPeer();
    link.RaiseModemLines(); // a pseudo-terminal has none: no error
    EXPECT_TRUE(link.PortOpen);
    const QByteArray block = QByteArray(148, 'x') + '\n';
    EXPECT_EQ(link.WriteByte('Y'), 0);
    EXPECT_TRUE(link.WriteBlock(block));
    QDeadlineTimer guard(60000);
    while (peer.received() != "Y" + block && !guard.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 20);
    EXPECT_EQ(peer.received(), "Y" + block);
    EXPECT_EQ(host.sentEcho, QStringLiteral("HY"));
    EXPECT_EQ(boxes.Count(), 0u);
}

} // namespace
