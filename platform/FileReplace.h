#pragma once
// Writing a file that replaces another: the bytes go to a temporary file in the
// same folder, are flushed to disk and renamed over the target, so a reader or a
// crash never sees half a file and a failure leaves the old file intact.
//
// Every temporary file is made new: its name is created exclusively, which
// never follows a link and never opens what already has the name, so nothing
// planted under it (a link to another file, a named pipe, a device) is
// written, truncated or waited on.
//
// Only a regular file is ever replaced. A link to a regular file is written
// where it points, the link staying a link (as editors do); a name that is,
// or links to, anything else (a device, a named pipe, a folder, a socket,
// nothing at all) is refused and left as it is.
#include "platform/FileNames.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QFile>
#include <QString>
#include <functional>
#include <optional>
#include <sys/stat.h>

namespace platform {

enum class NewFile { Written, NotCreated, NotWritten };

// Writes `data` as a new file named `path` and syncs it to disk: for a
// temporary file of a fixed name ("H1.dth.saving", "A1.txt.pending"), which a
// later run must find where an interrupted one left it. Nothing under the
// name is ever removed or written: anything there (a leftover, a person's
// file, a link, a folder) refuses the write (NotCreated, `reason` the
// system's "File exists"). The file appears under the name only whole and
// synced (written without a name, O_TMPFILE, then linked in, which replaces
// nothing), so a writer killed meanwhile leaves nothing under it; where the
// file system has no unnamed files the name is created exclusively and then
// written. With `mode` the file has exactly these permissions, else 0666 less
// the creation mask. `progress` is called once the file exists and after each
// block written. `whole`, when given, is called with the file's status once
// it is whole and synced, before it has the name (with no unnamed files,
// after); false from it abandons the write (NotWritten). On failure nothing
// of the write stays and `reason` holds the system's text.
NewFile WriteNewFile(const QString &path, QByteArrayView data, std::optional<unsigned> mode, QString *reason,
                     const std::function<void()> &progress = {},
                     const std::function<bool(const struct stat &)> &whole = {});

// Removes the file under `path` only when it still is the file `seen` (its
// device and inode, as fstat or lstat gave them), by a last look just
// before: a file that took the name's place since is left there. True when
// the name no longer holds the file seen.
bool RemoveSeenFile(const QString &path, const struct stat &seen);

// The file a write to `path` replaces: `path` itself when it is a regular
// file or nothing is there yet, the regular file at the end of the links
// when it is a link. "" with `reason` set when that is anything else: "it is
// a directory", "it is a named pipe", "it is a device", "it is a socket",
// "it is a link to a file that is not there", or the system's text.
QString ReplaceTarget(const QString &path, QString *reason);

// The permissions a new version of `target` (ReplaceTarget's file) takes:
// those of the file it replaces; none when nothing is there yet.
std::optional<unsigned> ReplacedMode(const QString &target);

// A file written piece by piece that replaces (or makes) `target` once whole:
// the pieces go to a temporary file of a name of its own beside the target
// ("<target>.<six characters>" and `suffix`), created exclusively. Where the
// file system allows it the file has no name while it is written (O_TMPFILE)
// and gets that name once whole, so a writer killed meanwhile leaves nothing
// behind; one kept when abandoned has its name from the start. Commit
// syncs it and renames it over the target (ReplaceTarget's file), which keeps
// the permissions of the file it replaces. Until then the target stays as it
// was; a temporary file neither committed nor finished is removed with the
// object, or (`Abandoned::Kept`, for a capture found again at the next start)
// left where it is. While the object lives (up to the rename) it holds its
// temporary file locked (flock), so that RemoveAbandonedCopies never takes
// the file of a living writer. Every name reaches the system by its bytes
// (FileNames.h).
class ReplacingFile : public QFile {
public:
    enum class Abandoned { Removed, Kept };
    explicit ReplacingFile(QString target, QString suffix = {}, Abandoned abandoned = Abandoned::Removed);
    ~ReplacingFile() override;
    ReplacingFile(const ReplacingFile &) = delete;
    ReplacingFile &operator=(const ReplacingFile &) = delete;

    // Creates the temporary file and opens it for writing (with `extra`, such
    // as Unbuffered). False with errorString() set when it cannot.
    bool Create(OpenMode extra = {});
    const QString &Target() const { return target_; }
    // Why the last step failed, without the name ("it is a directory", the
    // system's text); errorString() says it with the step and the name.
    const QString &Reason() const { return reason_; }
    // The temporary file's name (FileNames.h).
    QString TemporaryName() const { return FileNameFromBytes(temporary_); }
    // Flushes, syncs and closes the temporary file, which stays where it is
    // (TemporaryName()) for the caller to put in place. False with errorString()
    // set when what was written may not all be there; the file is then removed.
    bool Finish();
    // Renames the finished temporary file over the target. False with
    // errorString() set, the temporary file removed and the target unchanged,
    // when it fails.
    bool Place();
    // Finish, then Place.
    bool Commit();
    // Closes and removes the temporary file; the target stays as it was.
    void Discard();

private:
    void Fail(const char *step, const QString &reason);
    void Unlock();

    QString target_;
    QString reason_;
    QString suffix_;
    QByteArray temporary_;         // the temporary file's name, as the system names it
    QByteArray placeAt_;           // the file the rename replaces, as the system names it
    std::optional<unsigned> mode_; // the replaced file's permissions
    Abandoned abandoned_;
    bool placed_ = false;           // finished or committed: the temporary file is not removed
    int lock_ = -1;                 // holds the temporary file's lock until the rename
};

// Removes from the folder of `target` (ReplaceTarget's file) the whole
// copies that ReplacingFile writers killed between naming their temporary
// file and renaming it over its target left behind: files named
// "<name>.<six characters><suffix>" for a <name> that `forName` accepts
// (a suffix no person gives a file, so that no file of theirs is taken for
// one), regular files of this user with no other name and of at most
// `largest` bytes, that no living writer holds and whose bytes `whole` finds
// whole. Anything else is left as it is.
void RemoveAbandonedCopies(const QString &target, const QByteArray &suffix,
                           const std::function<bool(QByteArrayView name)> &forName,
                           const std::function<bool(const QByteArray &bytes)> &whole, qint64 largest);

// Replaces (or creates) `path` with `data` through a ReplacingFile;
// `progress` is called after each block written. On failure returns false,
// sets `error` to a readable reason and leaves any existing file unchanged.
bool ReplaceFile(const QString &path, const QByteArray &data, QString *error = nullptr,
                 const std::function<void()> &progress = {});

// Writes `data` into the file descriptor `fd` whole (a short write goes on
// with the rest): 0, or the system's error number of the write that failed
// (a full disk: ENOSPC, also when a write takes nothing without one).
int WriteWhole(int fd, QByteArrayView data);

// Opens `path` for appending, creating it (0644) when nothing is there,
// without ever waiting: a named pipe fails the open or is refused instead of
// holding the writer until some program reads. Returns the descriptor, or -1
// with `reason` set as ReplaceTarget sets it.
int OpenAppendFile(const QString &path, QString *reason);

// Appends one line and the CR LF line end the suite's text files use.
inline void AppendCrLfLine(QByteArray &out, QByteArrayView line)
{
    out.append(line);
    out.append("\r\n", 2);
}

} // namespace platform
