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

#include <sys/socket.h>
#include <unistd.h>

namespace platform {
namespace {

constexpr int kHeaderSize = 8;
// What a listener answers for each message: that it has taken it (at once),
// and that its handler has returned.
constexpr char kTaken = 0x06;
constexpr char kHandled = 0x04;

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
    buffer.append(socket->readAll());
    // Emitting may run a nested event loop that re-enters here; take every
    // complete frame out of the buffer before emitting any of them.
    std::vector<InstanceMessage> complete;
    bool tooLong = false;
    while (buffer.size() >= kHeaderSize) {
        const quint32 number = qFromLittleEndian<quint32>(buffer.constData());
        const quint32 length = qFromLittleEndian<quint32>(buffer.constData() + 4);
        if (length > static_cast<quint32>(kMaxMessageData)) {
            tooLong = true;
            break;
        }
        if (buffer.size() < kHeaderSize + static_cast<qsizetype>(length))
            break;
        complete.push_back({number, buffer.mid(kHeaderSize, length)});
        buffer.remove(0, kHeaderSize + length);
    }
    if (tooLong) {
        Drop(socket);
    } else if (!complete.empty()) {
        // No time limit while a handler runs (a box of it may show); the next
        // frame has its own time.
        deadline->stop();
        socket->write(QByteArray(static_cast<qsizetype>(complete.size()), kTaken));
        socket->flush();
    }
    // A handler's nested event loop may see the peer go and the socket deleted.
    const QPointer<QLocalSocket> alive(socket);
    for (const InstanceMessage &message : complete) {
        emit MessageReceived(message);
        if (alive) {
            socket->write(QByteArray(1, kHandled));
            socket->flush();
        }
    }
    if (alive && !complete.empty() && pending_.contains(socket))
        deadline->start(frameTimeLimitMs_);
}

bool InstanceChannel::Send(const QString &name, const InstanceMessage &message, int timeoutMs, Wait wait)
{
    if (message.data.size() > kMaxMessageData)
        return false;
    const QString path = SocketPath(name);
    if (path.isEmpty())
        return false;
    QLocalSocket socket;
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
    if (wait == Wait::UntilHandled) {
        // Taken within the time-out (a hung listener never takes it); then
        // handled, however long its handler runs, unless the listener goes.
        QByteArray answers;
        while (!answers.contains(kTaken) && socket.waitForReadyRead(timeoutMs))
            answers += socket.readAll();
        while (answers.contains(kTaken) && !answers.contains(kHandled) && socket.waitForReadyRead(-1))
            answers += socket.readAll();
        // Taken and never answered: the listener ended in its handler.
        if (answers.contains(kTaken) && !answers.contains(kHandled))
            return false;
    }
    socket.disconnectFromServer();
    if (socket.state() != QLocalSocket::UnconnectedState)
        socket.waitForDisconnected(timeoutMs);
    return true;
}

} // namespace platform
