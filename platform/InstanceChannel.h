#pragma once
// Messages between the programs of one user: the stand-in for finding a
// running program's main window and sending it a window message (a copy-data
// message with bytes, or a plain numbered message such as WM_USER + 103).
//
// A running program listens on a local socket named after its main window
// class, in a folder only the user can enter (PrivateRunFolder: $VORTREL_ROOT/run/
// when that is set and the user's own, else the user's runtime folder +
// "vortrel/"); the socket itself is
// user-only as well and every connecting peer's user id is checked against
// our own, so another user's process is refused. A sender connects, writes one
// or more messages and disconnects. The listener answers each message with
// one byte once it has taken it and one more once it has been handled (its
// handler returned, or gave the answer it held), so a sender may wait, as a
// sent window message does, for the handler (and any box it shows) to be done.
//
// Wire form of one message: the message number and the byte count of its
// data as two 32-bit little-endian numbers, then the data (at most
// kMaxMessageData bytes; a longer frame ends the connection). A sender that
// waits (Deliver) sets the top bit of the number: the listener then answers
// that it has taken the message and handles it only once the sender confirms
// with one byte; a sender that has given up closes instead, and the message
// is dropped unhandled.
//
// A listener holds at most kMaxConnections connections at once (further ones
// are closed at once), and each must complete a frame within
// kFrameTimeLimitMs of connecting or of its previous frame, or it is closed:
// peers that open frames and never finish them cannot pile up memory.
#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace platform {

class InstanceLock;
class InstanceChannel;

inline constexpr uint32_t kCopyDataMessage = 74;   // WM_COPYDATA
inline constexpr uint32_t kUserMessageBase = 0x0400; // WM_USER
inline constexpr int kMaxMessageData = 65536;
inline constexpr int kMaxConnections = 8;
inline constexpr int kFrameTimeLimitMs = 5000;

struct InstanceMessage {
    uint32_t message = 0;
    QByteArray data;
};

// What became of a message a sender waited on (Deliver).
enum class Delivery {
    Handled,      // the listener took it and has handled it
    NotTaken,     // no listener took it within the time-out; withdrawn, it is never handled
    Unanswered,   // the listener took it and went before it was handled
};

// The answer to a message that its handler could not handle yet: the waiting
// sender goes on waiting until it is given (or the listener goes).
class HeldAnswer {
public:
    HeldAnswer() = default;
    // Tells the sender its message has been handled; once, later calls do nothing.
    void Give();

private:
    friend class InstanceChannel;
    QPointer<InstanceChannel> channel_;
    QPointer<QLocalSocket> socket_;
};

class InstanceChannel : public QObject {
    Q_OBJECT
public:
    // `name`: the main window's class name, e.g. "TBrantholm".
    explicit InstanceChannel(const QString &name, QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Starts listening. False when another instance of the same name already
    // listens (it keeps its socket) or the socket cannot be made; `error` says why.
    bool Listen(QString *error = nullptr);
    bool IsListening() const;
    // Connections held now (open, not yet closed by their peer or the limits).
    int ConnectionCount() const { return static_cast<int>(pending_.size()); }
    // Other limits than kMaxConnections and kFrameTimeLimitMs (tests).
    void SetLimits(int maxConnections, int frameTimeLimitMs);

    // The socket path of `name` ("" when no private folder is available).
    static QString SocketPath(const QString &name);
    // Writes `message` to the instance listening under `name`, not waiting
    // for it to be taken. False when none listens or it could not be written.
    static bool Send(const QString &name, const InstanceMessage &message, int timeoutMs = 3000);
    // Delivers `message` as a sent window message does: returns once the
    // listener has handled it (any box of its handler answered, an answer it
    // held given), however long that takes, or once the listener has gone.
    // A listener that does not take it within `timeoutMs` (none, a hung one)
    // is not waited for and the message is withdrawn: it is never handled.
    // One message a connection.
    static Delivery Deliver(const QString &name, const InstanceMessage &message, int timeoutMs);
    // Inside a handler of MessageReceived: the message is not handled when
    // the handler returns; the sender is told once the answer is given.
    // Outside a handler, an answer that tells no one.
    HeldAnswer HoldAnswer();
    // The one-instance-per-user lock of `name` (InstanceLock), in the same
    // private folder: held until the returned object goes; nullptr when a
    // running process holds it, or when there is no private folder or the
    // lock cannot be taken (`problem` then says why). A lock file that no
    // running process holds is taken over, whatever it holds.
    static std::unique_ptr<InstanceLock> TakeInstanceLock(const QString &name, QString *problem = nullptr);

signals:
    // One complete message from a peer of our own user.
    void MessageReceived(const platform::InstanceMessage &message);

private:
    friend class HeldAnswer;
    void AcceptConnections();
    void ReadFrom(QLocalSocket *socket);
    void Drop(QLocalSocket *socket);
    // The frame time limit anew, unless an answer is held or a confirmation awaited.
    void RestartFrameTime(QLocalSocket *socket);

    QString name_;
    int maxConnections_ = kMaxConnections;
    int frameTimeLimitMs_ = kFrameTimeLimitMs;
    QLocalServer *server_ = nullptr;
    struct Connection {
        QByteArray buffer;     // bytes of the frame not yet complete
        QTimer *deadline = nullptr;
        std::optional<InstanceMessage> unconfirmed; // taken, handled once its sender confirms
        int held = 0;          // answers held by handlers
    };
    QHash<QLocalSocket *, Connection> pending_;
    // The connection of the message whose handler runs now, and whether
    // that handler holds its answer.
    QLocalSocket *handling_ = nullptr;
    bool answerHeld_ = false;
};

// True when the process at the other end of the connected local socket
// `descriptor` runs as the same user as this one.
bool PeerIsSameUser(intptr_t descriptor);

} // namespace platform

Q_DECLARE_METATYPE(platform::InstanceMessage)
