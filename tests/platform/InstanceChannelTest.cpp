// A message sent to the running instance: a sender that asks to wait
// returns once the listener's handler has returned, as a sent window message
// does, however long the handler shows its box; it does not wait for a
// listener that never takes the message, and learns when the listener took
// it and went before its handler returned.
#include "platform/InstanceChannel.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QLocalSocket>
#include <atomic>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <linux/sockios.h>
#include <thread>

using platform::InstanceChannel;
using platform::InstanceMessage;

namespace {

const QString kName = QStringLiteral("TWaitingWindow");

// Bytes this end of a local socket wrote that its peer has not read yet.
int UnreadByPeer(QLocalSocket *socket)
{
    int queued = 0;
    return ::ioctl(static_cast<int>(socket->socketDescriptor()), SIOCOUTQ, &queued) == 0 ? queued : -1;
}

} // namespace

TEST(InstanceChannel, ASenderThatWaitsReturnsOnceTheHandlerHasReturned)
{
    testing_support::TempDir root;
    testing_support::ScopedEnvironment rootVariable("VORTREL_ROOT", root.path());
    InstanceChannel channel(kName);
    ASSERT_TRUE(channel.Listen());
    std::atomic<bool> returned{false};
    bool returnedWhileHandling = true;
    QByteArray handled;
    QObject::connect(&channel, &InstanceChannel::MessageReceived, [&](const InstanceMessage &message) {
        // As a box of the handler shows: events run until the sender has
        // read that its message was taken, and so waits, or has returned.
        QLocalSocket *socket = channel.findChild<QLocalSocket *>();
        testing_support::WaitUntil([&] {
            return returned || (socket && socket->bytesToWrite() == 0 && UnreadByPeer(socket) == 0);
        });
        returnedWhileHandling = returned;
        handled = message.data;
    });
    std::thread sender([&] {
        InstanceChannel::Send(kName, {platform::kCopyDataMessage, "H1.dth"}, 30000,
                              InstanceChannel::Wait::UntilHandled);
        returned = true;
    });
    EXPECT_TRUE(testing_support::WaitUntil([&] { return returned.load(); }));
    sender.join();
    EXPECT_EQ(handled, QByteArray("H1.dth"));
    EXPECT_FALSE(returnedWhileHandling);
}

TEST(InstanceChannel, ASenderThatWaitsLearnsThatTheListenerWentBeforeItsHandlerReturned)
{
    testing_support::TempDir root;
    testing_support::ScopedEnvironment rootVariable("VORTREL_ROOT", root.path());
    InstanceChannel channel(kName);
    ASSERT_TRUE(channel.Listen());
    std::atomic<bool> returned{false};
    std::atomic<bool> handled{true};
    QObject::connect(&channel, &InstanceChannel::MessageReceived, [&](const InstanceMessage &) {
        // The listener's process ends while its handler's box shows: once the
        // sender has read that its message was taken, the connection goes.
        QLocalSocket *socket = channel.findChild<QLocalSocket *>();
        ASSERT_NE(socket, nullptr);
        testing_support::WaitUntil([&] { return socket->bytesToWrite() == 0 && UnreadByPeer(socket) == 0; });
        socket->abort();
    });
    std::thread sender([&] {
        handled = InstanceChannel::Send(kName, {platform::kCopyDataMessage, "H2.dth"}, 30000,
                                        InstanceChannel::Wait::UntilHandled);
        returned = true;
    });
    EXPECT_TRUE(testing_support::WaitUntil([&] { return returned.load(); }));
    sender.join();
    EXPECT_FALSE(handled);
}
