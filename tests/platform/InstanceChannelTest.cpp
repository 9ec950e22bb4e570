// A message sent to the running instance: a sender that asks to wait
// returns once the listener's handler has returned, as a sent window message
// does, however long the handler shows its box, or once an answer the
// handler held is given; it does not wait for a listener that never takes
// the message, which then drops it unhandled when it takes it later; and it
// learns when the listener took it and went before it was handled.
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
        EXPECT_EQ(InstanceChannel::Deliver(kName, {platform::kCopyDataMessage, "H1.dth"}, 30000),
                  platform::Delivery::Handled);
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
    std::atomic<platform::Delivery> delivery{platform::Delivery::Handled};
    QObject::connect(&channel, &InstanceChannel::MessageReceived, [&](const InstanceMessage &) {
        // The listener's process ends while its handler's box shows: once the
        // sender has read that its message was taken, the connection goes.
        QLocalSocket *socket = channel.findChild<QLocalSocket *>();
        ASSERT_NE(socket, nullptr);
        testing_support::WaitUntil([&] { return socket->bytesToWrite() == 0 && UnreadByPeer(socket) == 0; });
        socket->abort();
    });
    std::thread sender([&] {
        delivery = InstanceChannel::Deliver(kName, {platform::kCopyDataMessage, "H2.dth"}, 30000);
        returned = true;
    });
    EXPECT_TRUE(testing_support::WaitUntil([&] { return returned.load(); }));
    sender.join();
    EXPECT_EQ(delivery.load(), platform::Delivery::Unanswered);
}

// A handler that cannot handle its message yet holds the answer: the sender
// waits until it is given; a listener that goes while holding it leaves the
// sender told that nothing was handled.
TEST(InstanceChannel, ASenderWaitsForAnAnswerTheHandlerHolds)
{
    for (const bool given : {true, false}) {
        SCOPED_TRACE(given ? "given" : "listener gone");
        testing_support::TempDir root;
        testing_support::ScopedEnvironment rootVariable("VORTREL_ROOT", root.path());
        auto channel = std::make_unique<InstanceChannel>(kName);
        ASSERT_TRUE(channel->Listen());
        platform::HeldAnswer held;
        bool received = false;
        QObject::connect(channel.get(), &InstanceChannel::MessageReceived, [&](const InstanceMessage &) {
            held = channel->HoldAnswer();
            received = true;
        });
        std::atomic<bool> returned{false};
        std::atomic<platform::Delivery> delivery{platform::Delivery::NotTaken};
        std::thread sender([&] {
            delivery = InstanceChannel::Deliver(kName, {platform::kCopyDataMessage, "H3.dth"}, 30000);
            returned = true;
        });
        ASSERT_TRUE(testing_support::WaitUntil([&] { return received || returned; }));
        EXPECT_FALSE(returned); // its handler has returned; the answer is held
        if (given)
            held.Give();
        else
            channel.reset();
        EXPECT_TRUE(testing_support::WaitUntil([&] { return returned.load(); }));
        sender.join();
        EXPECT_EQ(delivery.load(), given ? platform::Delivery::Handled : platform::Delivery::Unanswered);
    }
}

// A listener that takes nothing within the time-out (its process stopped;
// here its events do not run): the sender gives up and withdraws the
// message; the listener, running again, reads it and drops it unhandled.
TEST(InstanceChannel, AMessageNotTakenInTimeIsWithdrawn)
{
    testing_support::TempDir root;
    testing_support::ScopedEnvironment rootVariable("VORTREL_ROOT", root.path());
    InstanceChannel channel(kName);
    ASSERT_TRUE(channel.Listen());
    QList<QByteArray> received;
    QObject::connect(&channel, &InstanceChannel::MessageReceived,
                     [&](const InstanceMessage &message) { received << message.data; });
    platform::Delivery delivery = platform::Delivery::Handled;
    std::thread sender([&] { delivery = InstanceChannel::Deliver(kName, {platform::kCopyDataMessage, "H4.dth"}, 200); });
    sender.join(); // no event of the listener runs meanwhile
    EXPECT_EQ(delivery, platform::Delivery::NotTaken);
    // The listener runs again: it takes the withdrawn message first (its
    // connection came first), then one delivered now, which alone is handled.
    std::thread next([&] { delivery = InstanceChannel::Deliver(kName, {platform::kCopyDataMessage, "H5.dth"}, 30000); });
    EXPECT_TRUE(testing_support::WaitUntil([&] { return !received.isEmpty(); }));
    next.join();
    EXPECT_EQ(delivery, platform::Delivery::Handled);
    EXPECT_EQ(received, QList<QByteArray>{"H5.dth"});
}
