#include "platform/InstanceChannel.h"

#include "platform/Folders.h"
#include "platform/InstanceLock.h"
#include "platform/QtFolder.h"
#include "platform/RuntimeFolder.h"

#include <QFile>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QPointer>
#include <QTimer>
#include <QtEndian>
#include <QDeadlineTimer>

#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kHeaderSize = 8;
// What a listener answers for each message: that it has taken it (at once),
// and that its handler has returned.
constexpr char kTaken = 0x06;
constexpr char kHandled = 0x04;
// What a waiting sender confirms a taken message with.
constexpr char kConfirmed = 0x11;
// The message number's bit by which a sender asks to confirm first.
constexpr quint32 kConfirmFirst = 0x80000000u;

QByteArray Frame(const InstanceMessage &message)
{
    QByteArray bytes(kHeaderSize, '\0');
    qToLittleEndian<quint32>(message.message, bytes.data());
    qToLittleEndian<quint32>(static_cast<quint32>(message.data.size()), bytes.data() + 4);
    return bytes + message.data;
}

} // namespace

bool PeerIsSameUser(intptr_t descriptor)
{
    struct ucred credentials {};
    socklen_t length = sizeof(credentials);
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0)
        return false;
    return length == sizeof(credentials) && credentials.uid == ::geteuid();
}

InstanceChannel::InstanceChannel(const QString &name, QObject *parent) : QObject(parent), name_(name) {}

InstanceChannel::~InstanceChannel()
{
    if (server_)
        server_->close();
}

QString InstanceChannel::SocketPath(const QString &name)
{
    const QString folder = PrivateRunFolder();
    // Qt's local socket decodes the name of its folder.
    const QString reached = folder.isEmpty() ? QString() : FolderForQt(folder);
    return reached.isEmpty() ? QString() : reached + QLatin1Char('/') + name + QStringLiteral(".socket");
}

std::unique_ptr<InstanceLock> InstanceChannel::TakeInstanceLock(const QString &name, QString *problem)
{
    const QString folder = PrivateRunFolder(problem);
    if (folder.isEmpty())
        return nullptr;
    return InstanceLock::Take(WithTrailingSlash(folder) + name + QStringLiteral(".lock"), problem);
}

bool InstanceChannel::IsListening() const { return server_ && server_->isListening(); }

bool InstanceChannel::Listen(QString *error)
{
    const QString path = SocketPath(name_);
    if (path.isEmpty()) {
        if (error)
            *error = QStringLiteral("No private folder for the message socket");
        return false;
    }
    if (QFileInfo::exists(path)) {
        QLocalSocket probe;
        probe.connectToServer(path);
        if (probe.waitForConnected(500)) {
            probe.disconnectFromServer();
            if (error)
                *error = QStringLiteral("Another instance listens on ") + path;
            return false;
        }
        QLocalServer::removeServer(path); // left behind by an instance that ended
    }
    auto *server = new QLocalServer(this);
    server->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server->listen(path)) {
        if (error)
            *error = server->errorString();
        delete server;
        return false;
    }
    server_ = server;
    connect(server_, &QLocalServer::newConnection, this, &InstanceChannel::AcceptConnections);
    return true;
}

void InstanceChannel::SetLimits(int maxConnections, int frameTimeLimitMs)
{
    maxConnections_ = maxConnections;
    frameTimeLimitMs_ = frameTimeLimitMs;
}

void InstanceChannel::AcceptConnections()
{
    while (QLocalSocket *socket = server_->nextPendingConnection()) {
        if (pending_.size() >= maxConnections_ || !PeerIsSameUser(socket->socketDescriptor())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        auto *deadline = new QTimer(socket);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, this, [this, socket] { Drop(socket); });
        deadline->start(frameTimeLimitMs_);
        pending_.insert(socket, {{}, deadline});
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { ReadFrom(socket); });
        connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
            ReadFrom(socket);
            if (pending_.remove(socket))
                socket->deleteLater();
        });
        ReadFrom(socket);
    }
}

void InstanceChannel::Drop(QLocalSocket *socket)
{
    if (!pending_.remove(socket))
        return;
    socket->abort();
    socket->deleteLater();
}

void InstanceChannel::ReadFrom(QLocalSocket *socket)
{
    auto found = pending_.find(socket);
    if (found == pending_.end())
        return;
    QByteArray &buffer = found->buffer;
    QTimer *deadline = found->deadline;
    std::optional<InstanceMessage> &unconfirmed = found->unconfirmed;
    if (socket->isOpen())
        buffer.append(socket->readAll());
    // Emitting may run a nested event loop that re-enters here; take every
    // complete frame out of the buffer before emitting any of them.
    std::vector<InstanceMessage> complete;
    qsizetype taken = 0;
    bool broken = false;
    while (!broken) {
        if (unconfirmed) {
            // The one byte its sender confirms with, else nothing more.
            if (buffer.isEmpty())
                break;
            broken = buffer.front() != kConfirmed;
            if (!broken) {
                buffer.remove(0, 1);
                complete.push_back(*std::exchange(unconfirmed, std::nullopt));
            }
            continue;
        }
        if (buffer.size() < kHeaderSize)
            break;
        const quint32 number = qFromLittleEndian<quint32>(buffer.constData());
        const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
        if (length > static_cast<quint32>(kMaxMessageData)) {
            broken = true;
            break;
        }
        if (buffer.size() < kHeaderSize + static_cast<qsizetype>(length))
            break;
        InstanceMessage message{number & ~kConfirmFirst, buffer.mid(kHeaderSize, length)};
        buffer.remove(0, kHeaderSize + length);
        ++taken;
        if (number & kConfirmFirst)
            unconfirmed = std::move(message);
        else
            complete.push_back(std::move(message));
    }
    if (broken) {
        Drop(socket);
        return;
    }
    if (taken > 0 && socket->state() == QLocalSocket::ConnectedState) {
        socket->write(QByteArray(taken, kTaken));
        socket->flush();
    }
    if (!complete.empty())
        deadline->stop(); // no time limit while a handler runs (a box of it may show)
    else if (taken > 0)
        deadline->start(frameTimeLimitMs_); // the confirmation has the time of a frame
    // A handler's nested event loop may see the peer go and the socket deleted.
    const QPointer<QLocalSocket> alive(socket);
    for (const InstanceMessage &message : complete) {
        QLocalSocket *const outer = std::exchange(handling_, socket);
        const bool outerHeld = std::exchange(answerHeld_, false);
        emit MessageReceived(message);
        const bool held = std::exchange(answerHeld_, outerHeld);
        handling_ = outer;
        if (!alive)
            continue;
        if (held) {
            if (const auto connection = pending_.find(socket); connection != pending_.end())
                ++connection->held;
        } else if (socket->state() == QLocalSocket::ConnectedState) {
            socket->write(QByteArray(1, kHandled));
            socket->flush();
        }
    }
    if (alive && !complete.empty())
        RestartFrameTime(socket);
}

HeldAnswer InstanceChannel::HoldAnswer()
{
    HeldAnswer answer;
    if (!handling_ || answerHeld_)
        return answer;
    answerHeld_ = true;
    answer.channel_ = this;
    answer.socket_ = handling_;
    return answer;
}

void InstanceChannel::RestartFrameTime(QLocalSocket *socket)
{
    const auto found = pending_.find(socket);
    if (found == pending_.end() || found->held > 0 || found->unconfirmed)
        return;
    // The next frame has its own time.
    found->deadline->start(frameTimeLimitMs_);
}

void HeldAnswer::Give()
{
    const QPointer<QLocalSocket> socket = std::exchange(socket_, nullptr);
    const QPointer<InstanceChannel> channel = std::exchange(channel_, nullptr);
    if (!socket || !channel)
        return;
    if (const auto found = channel->pending_.find(socket); found != channel->pending_.end())
        --found->held;
    if (socket->state() == QLocalSocket::ConnectedState) {
        socket->write(QByteArray(1, kHandled));
        socket->flush();
    }
    channel->RestartFrameTime(socket);
}

namespace {

// Writes `message` on a new connection to the listener of `name`: false when
// none listens or it could not be written.
bool Write(QLocalSocket &socket, const QString &name, const InstanceMessage &message, int timeoutMs)
{
    if (message.data.size() > kMaxMessageData)
        return false;
    const QString path = InstanceChannel::SocketPath(name);
    if (path.isEmpty())
        return false;
    socket.connectToServer(path);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    if (!PeerIsSameUser(socket.socketDescriptor()))
        return false;
    const QByteArray bytes = Frame(message);
    if (socket.write(bytes) != bytes.size())
        return false;
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(timeoutMs))
            return false;
    return true;
}

// Reads from `socket` until `answer` has come: false when the time-out
// (none for -1) passed or the listener went first.
bool Await(QLocalSocket &socket, QByteArray &answers, char answer, int timeoutMs)
{
    const QDeadlineTimer deadline = timeoutMs < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(timeoutMs);
    while (!answers.contains(answer)) {
        if (socket.bytesAvailable() == 0 && !socket.waitForReadyRead(int(deadline.remainingTime())))
            return false;
        answers += socket.readAll();
    }
    return true;
}

} // namespace

bool InstanceChannel::Send(const QString &name, const InstanceMessage &message, int timeoutMs)
{
    QLocalSocket socket;
    if (!Write(socket, name, message, timeoutMs))
        return false;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

Delivery InstanceChannel::Deliver(const QString &name, const InstanceMessage &message, int timeoutMs)
{
    QLocalSocket socket;
    if (!Write(socket, name, {message.message | kConfirmFirst, message.data}, timeoutMs))
        return Delivery::NotTaken;
    QByteArray answers;
    // Not taken within the time-out: closed unconfirmed, so that a listener
    // that takes it later drops it.
    if (!Await(socket, answers, kTaken, timeoutMs)) {
        socket.abort();
        return Delivery::NotTaken;
    }
    // Taken: confirmed, then handled however long its handler runs, unless
    // the listener goes first.
    const QByteArray confirm(1, kConfirmed);
    bool confirmed = socket.write(confirm) == confirm.size();
    while (confirmed && socket.bytesToWrite() > 0)
        confirmed = socket.waitForBytesWritten(timeoutMs);
    if (!confirmed || !Await(socket, answers, kHandled, -1))
        return Delivery::Unanswered;
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return Delivery::Handled;
}

} // namespace platform
