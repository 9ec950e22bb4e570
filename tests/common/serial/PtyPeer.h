#pragma once
// The tool's side of a real serial line in tests: a pseudo-terminal whose
// slave path the link opens as its port, while the test reads what the link
// sends and answers with scripted bytes from the master side.
#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <functional>
#include <memory>

namespace testing_support {

class PtyPeer {
public:
    PtyPeer();
    ~PtyPeer();
    PtyPeer(const PtyPeer &) = delete;
    PtyPeer &operator=(const PtyPeer &) = delete;

    // Device path of the port side (/dev/pts/N).
    QString device() const { return device_; }

    // Called with every piece the link sends, as it arrives (while the link's
    // wait processes events); `Answer` makes a reply for each piece.
    void OnReceived(std::function<void(const QByteArray &)> handler) { handler_ = std::move(handler); }
    // Replies `reply` when a received piece holds `command`.
    void Answer(const QByteArray &command, const QByteArray &reply);
    // Everything the link has sent so far.
    const QByteArray &received() const { return received_; }

    // Writes the bytes now (as far as the line takes them; the rest follows
    // as the link reads).
    void Send(const QByteArray &bytes);
    // Writes the bytes and returns once they wait on the port's side, before
    // the link has handled them.
    void SendSettled(const QByteArray &bytes);
    // Bytes waiting on the port's side, not yet read by the link.
    int Waiting() const;
    // Bytes the link sent that wait on this side, not yet read from it.
    int Unread() const;
    // Bytes written to the line so far, and bytes given to Send that wait to
    // be written (the line takes no more until the link reads).
    qint64 Written() const { return written_; }
    qsizetype Unwritten() const { return pending_.size(); }
    // The rate the port's side is set to now, in baud (0 when not a common rate).
    int LineRate() const;

    // The tool goes away: the master side is closed.
    void Vanish();

private:
    void ReadMaster();
    void WriteMore();

    int master_ = -1;
    int slave_ = -1; // held open so the line stays raw and alive between opens
    QString device_;
    QByteArray received_;
    QByteArray pending_;
    qint64 written_ = 0;
    std::function<void(const QByteArray &)> handler_;
    std::unique_ptr<QSocketNotifier> readNotifier_;
    std::unique_ptr<QSocketNotifier> writeNotifier_;
};

} // namespace testing_support
