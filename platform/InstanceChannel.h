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
// one byte once it has taken it and one more once its handler has returned,
// so a sender may wait, as a sent window message does, for the handler (and
// any box it shows) to be done.
//
// Wire form of one message: the message number and the byte count of its
// data as two 32-bit little-endian numbers, then the data (at most
// kMaxMessageData bytes; a longer frame ends the connection).
//
// A listener holds at most kMaxConnections connections at once (further ones
// are closed at once), and each must complete a frame within
// kFrameTimeLimitMs of connecting or of its previous frame, or it is closed:
// peers that open frames and never finish them cannot pile up memory.
#include <QByteArray>
#include <QHash>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

class QLocalServer;
class QLocalSocket;
class QTimer;

namespace platform {

class InstanceLock;

inline constexpr uint32_t kCopyDataMessage = 74;   // WM_COPYDATA
inline constexpr uint32_t kUserMessageBase = 0x0400; // WM_USER
inline constexpr int kMaxMessageData = 65536;
inline constexpr int kMaxConnections = 8;
inline constexpr int kFrameTimeLimitMs = 5000;

struct InstanceMessage {
    uint32_t message = 0;
    QByteArray data;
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
    enum class Wait { Written, UntilHandled };
    // Delivers `message` to the instance listening under `name`. False when
    // none listens or the message could not be written. UntilHandled returns
    // once the listener's handler has returned (any box of it answered), or
    // the listener has gone, or it did not take the message within the
    // time-out (a hung listener); it is false when the listener took the
    // message and went before its handler returned (nothing was handled).
    static bool Send(const QString &name, const InstanceMessage &message, int timeoutMs = 3000,
                     Wait wait = Wait::Written);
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
    void AcceptConnections();
    void ReadFrom(QLocalSocket *socket);
    void Drop(QLocalSocket *socket);

    QString name_;
    int maxConnections_ = kMaxConnections;
    int frameTimeLimitMs_ = kFrameTimeLimitMs;
    QLocalServer *server_ = nullptr;
    struct Connection {
        QByteArray buffer;     // bytes of the frame not yet complete
        QTimer *deadline = nullptr;
    };
    QHash<QLocalSocket *, Connection> pending_;
};

// True when the process at the other end of the connected local socket
// `descriptor` runs as the same user as this one.
bool PeerIsSameUser(intptr_t descriptor);

} // namespace platform

Q_DECLARE_METATYPE(platform::InstanceMessage)
