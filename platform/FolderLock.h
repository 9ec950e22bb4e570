#pragma once
// Holds the folder of a file locked while it lives: flock on the folder's own
// descriptor, so there is no lock file a person could have or own. One save
// of the files in a folder at a time: another save there (this process or
// another) waits for it, or, told not to wait (a window, whose user must not
// be left with a window that does not answer), finds it Busy() at once. The
// system ends the lock with the process, a kill included. A folder that
// cannot be opened for it, or a file system without such locks, goes
// without.
#include <QString>

namespace platform {

class FolderLock {
public:
    enum class Wait { Yes, No };
    explicit FolderLock(const QString &file, Wait wait = Wait::Yes);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

    // Another save holds the folder, and this lock was told not to wait.
    bool Busy() const { return busy_; }

private:
    int fd_ = -1;
    bool busy_ = false;
};

} // namespace platform
