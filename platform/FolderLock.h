#pragma once
// Holds the folder of a file locked while it lives: flock on the folder's own
// descriptor, so there is no lock file a person could have or own. One save
// of the files in a folder at a time: another save there (this process or
// another) waits for it. The system ends the lock with the process, a kill
// included. A folder that cannot be opened for it, or a file system without
// such locks, goes without.
#include <QString>

namespace platform {

class FolderLock {
public:
    explicit FolderLock(const QString &file);
    ~FolderLock();
    FolderLock(const FolderLock &) = delete;
    FolderLock &operator=(const FolderLock &) = delete;

private:
    int fd_ = -1;
};

} // namespace platform
