#pragma once
// The one-instance-per-user lock of a program: a file in the user's private
// run folder, held by a kernel lock (flock) on it for as long as the process
// that took it lives. Whoever holds the kernel lock is the running instance;
// what the file says does not decide it. A file left by a process that ended
// however it ended, an empty one, or one holding anything else, is therefore
// taken over by the next start, and a start never mistakes a file for a
// running instance. The holder's file says its process id, program and host,
// one a line, for people who look. The kernel lock is not handed down to the
// programs the holder starts.
//
// Nothing that has the lock's name is ever written: a start makes its file
// new under a name of its own beside it ("<name>.XXXXXX", 0600), writes and
// locks it, and links it to the lock's name, which fails on any name that is
// there. A file there that no process holds (one left behind, a hard link to
// another file planted there) only loses the name, its bytes untouched; a
// symbolic link or anything but a plain file there is refused.
#include <QString>
#include <memory>

namespace platform {

class InstanceLock {
public:
    // Takes the lock file `path` (made when missing). nullptr when a running
    // process holds it (`problem` stays empty), or when it cannot be taken:
    // `problem` then says why in one line.
    static std::unique_ptr<InstanceLock> Take(const QString &path, QString *problem = nullptr);
    // Removes the file, then lets the lock go.
    ~InstanceLock();
    InstanceLock(const InstanceLock &) = delete;
    InstanceLock &operator=(const InstanceLock &) = delete;

private:
    InstanceLock(QString path, int descriptor) : path_(std::move(path)), descriptor_(descriptor) {}
    QString path_;
    int descriptor_;
};

} // namespace platform
