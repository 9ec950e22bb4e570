#pragma once
// Replacing a depth/time file while keeping nine earlier versions of it:
// "H1.dth" keeps "H1.dt1" (the newest) to "H1.dt9" (the oldest).
//
// Order of the steps, chosen so that a crash, a kill or a full disk at any
// moment leaves the file whole (its old or its new content) and every backup
// generation in place:
//   1. the new content goes to a temporary file beside the file and is synced;
//   2. the file as it is now is copied to a temporary file and synced;
//   3. the backups move up one number, from the first free number down, so
//      each rename fills a free name; with all nine there, the oldest first
//      steps aside under a name of its own ("H1.dt9.saving");
//   4. the copy is renamed to backup 1 and the new file over the file; only
//      then is the oldest one set aside removed, and the folder synced.
// The whole save holds the folder locked (platform::FolderLock): a second
// save there meanwhile (another editor on the file) writes nothing and says
// so rather than wait; saved again, it takes the file as the first left it,
// as its backup 1, so neither version is lost. A backup 1 that
// already holds the file's bytes (a save cut short after its copy became
// backup 1) stays: the backups do not move, and only the new file takes the
// file's place.
// Everything written comes before the first rename: a write that fails (a
// full disk) changes nothing. A rename that fails (the file immutable, say)
// undoes those before it, newest first: the file and all nine backups are as
// they were. A save cut short anywhere before step 4 leaves the file as it
// was; the next save picks up the backups as they are.
// A file already under a name the save gives a temporary file goes only when
// its bytes stand whole at a name the save keeps (the file's or a backup's
// but the oldest: the copy of the file a save cut short left), and only while
// it is the file whose bytes were read. Anything else there (a person's own
// file, a folder, a link, a named pipe; a new version or an oldest backup a
// save cut short left, which no bytes tell from a person's file) is left as
// it is: the save takes the next free name ("H1.dth.saving.1") and names
// each file it left in Notes. A temporary file is only ever created, and the
// oldest backup moved aside only to a name nothing has (where the file
// system cannot rename so, by a link, which fails on any name there), so a
// file that comes under the name after the save looked at it is left as it
// is the same way. What is written into a spare copy's own file, or put under
// its name between the last look and its removal, goes with it.
// A file that already holds the content is left alone: saving again without
// a change writes nothing and moves no backup.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <sys/stat.h>

inline constexpr int BackupGenerations = 9;

// The name of backup `n` (1 to 9): the file's name with its last character
// replaced by the digit.
QString BackupName(const QString &path, int n);

class TBackupSave {
public:
    // Called after each step that changes something on disk, numbered from
    // 1 (tests stop the process there).
    std::function<void(int step)> Step;
    // Called with a temporary name once the save has looked at what stands
    // there and is about to take it, before it removes the spare copy there
    // or puts its file there (tests put a file there meanwhile).
    std::function<void(const QString &name)> Chosen;

    // Writes `content` as `path`, keeping the backups. A `path` that is a
    // link is saved as the file it leads to, with the backups beside that
    // file. False with a reason in `error` when the save was not done; the
    // file is then as it was.
    bool Save(const QString &path, const QByteArray &content, QString *error);
    // What the last save left as it was under its temporary names, and why
    // (one line for each file).
    QStringList Notes;

private:
    // Puts a temporary file of `base` under the first name free for it (see
    // above) by `make`, which gives 0 when the file is there, EEXIST when
    // something stands under the name (the next name is tried), or anything
    // else with `error` set when it cannot be done. The name taken; "" when
    // it could not be done.
    QString temporary(const QString &base, const std::function<bool(const QByteArray &)> &spare,
                      const std::function<int(const QString &name)> &make);
    // Writes `content` as the new file `path` (created only: anything under
    // the name refuses it, EEXIST) and syncs it; with `mode` the new file has
    // exactly these permissions. `written` gets the new file's status.
    int writeSynced(const QString &path, const QByteArray &content, std::optional<mode_t> mode,
                    struct stat *written, QString *error);
    // Renames `from` to `to`; without `replace` only while nothing has the
    // name (EEXIST when something has): by a rename that keeps what is
    // there, else by a link and the removal of `from`, and on a file system
    // with neither by a plain rename to the name looked at just before.
    int rename(const QString &from, const QString &to, bool replace, QString *error);
    void step();

    int step_ = 0;
};
