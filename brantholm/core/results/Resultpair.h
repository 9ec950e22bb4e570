#pragma once
// Committing the two result files of a hole as one pair, and bringing back
// to a matching pair what a save cut short left.
//
// A save first makes sure every name it uses beside the files it replaces
// (the record, the pending copies and the kept name below) is free: anything
// there, with no record of a save beside it, is a person's own (a file, a
// link, whatever it is), which no save writes over, moves or removes. The
// save then refuses before it writes anything (SAVE_OPEN_FAILED, naming it
// and saying why); a record of a save still there (one the repair could not
// end) makes it refuse too.
//
// A save and a repair each hold the folder of the tab-separated file locked
// (flock on the folder itself) from before they look at these names until
// they are done: two saves of a pair at once (two batch runs, or a window's
// save beside a batch run) follow one another, the second waiting for the
// first, and neither takes the other's files for its own or for those of an
// interrupted save. The lock ends with the process that holds it, a kill
// included.
//
// Then, in this order:
//   0. the save's record is written beside the tab-separated file (path +
//      ".record", made new by platform::WriteNewFile, appearing only whole
//      and replacing nothing): a first line naming
//      it ("Vortrel result save record"), then what identifies the old
//      tab-separated file (its device, inode, size and modification time),
//      or "none" when there is none. Every other name of the save is made
//      after it and goes before it, and each is listed in it (a line added
//      and synced) before it is made: a pending copy with its identity,
//      taken before it has its name ("pending csv …", "pending txt …"), the
//      kept file with the old file's identity just before it is kept ("kept
//      …"; a hard link or a rename keeps the file as it is). While the
//      record stands, a file under one of those names is the save's own only
//      when the record lists it so, as that very file (its inode, size and
//      modification time; whatever device the system now gives it): anything
//      else there is a person's, and without the record nothing is the
//      save's. The record goes only once the kept file has gone.
//   1. each new file is written completely to its pending copy beside the
//      file it replaces (path + ".pending", made new) with that file's
//      permissions, the tab-separated file's first. A name that is a link
//      is written where the link points, the link staying a link; a name
//      that is, or leads to, anything but a regular file is refused before
//      anything is written (platform::ReplaceTarget). The old tab-separated
//      file, if any, is then kept under a second name (path + ".previous"):
//      a hard link, or a rename where the file system has no hard links;
//   2. the tab-separated file's pending copy is renamed over it;
//   3. the text file's pending copy is renamed over the text file;
//   4. the record says the pair is in place ("done"); the kept old
//      tab-separated file is removed, then the record (which stays while
//      the kept file does: the next repair only ends the kept file).
// The text file is only ever replaced by the rename of step 3, so a step that
// fails has only the tab-separated file to put back: the kept one is renamed
// over the new one (none kept: there was none, and the new one is removed),
// then the text file's pending copy and the record go. (A failed save
// removes the text file's pending copy before the tab-separated file's, so a
// text file's copy alone always means the tab-separated file was replaced.)
// A failed save thus leaves both old files exactly as they were. (Should
// even that rename fail, the kept file, its record and the text file's
// pending copy stay where they are, for the repair below.)
//
// A save cut short (a crash, a kill) is completed or undone by
// RepairResultPair before the next save of the pair, only where the save's
// record stands (without it nothing under the save's names is touched). It
// decides by what the files hold, not by the record's numbers alone (a file
// system mounted again gives the files other numbers; they may be stale,
// name another file or be unreadable):
//   - the tab-separated file's pending copy still there: nothing was replaced.
//     The old tab-separated file goes back to its name if step 1 renamed it
//     away; every copy is removed.
//   - the text file's pending copy alone, and the tab-separated file holding
//     what the kept file holds (or, none kept, the record naming an old file
//     or unreadable): a failed save was stopped after it had put the old
//     tab-separated file back. The copy goes; the pair stands as it was.
//   - the text file's pending copy alone otherwise: stopped between steps 2
//     and 3. The text file follows; when it cannot, the old tab-separated
//     file is put back as after a failed step 3.
//   - the kept old file alone: stopped before step 4. (With no tab-separated
//     file beside it, a failed save was stopped while putting it back: it
//     goes back to its name.)
// The record goes last. It appears under its name only whole, so a save
// killed while writing it leaves none. (Where the file system has no
// unnamed files it is written under its name: one cut short there is no
// record; it stays, and the next save refuses naming it. There a copy is
// listed only once written under its name: one a kill left unlisted is
// left too, and the next save refuses naming it.) Whatever the repair finds
// under a name of the save that its record does not list (a person's file
// come there since) is left as it is, and the save after the repair refuses
// naming it. The copies and the kept file the repair removes go only while
// each is the file it looked at (platform::RemoveSeenFile).
// Nothing that may be the only copy of an earlier file is removed: the kept
// file goes only when its bytes stand whole at another name (the
// tab-separated file's, compared byte for byte, or another name of its own),
// or, the save done, when it is the very file the record names, unchanged.
// A kept file that cannot go is set aside under a name of its own
// (ResultSetAsidePath) and the repair says so. Only a regular file is ever
// taken for a copy a save left, and a kept file with other names is put in
// place only when the save recorded an old file to keep (never a hard link
// to another file beside a save that kept none).
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <functional>

// The pending copy of a result file while a save commits it: path + ".pending"
// (`path` is the file replaced: where a link leads).
QString ResultPendingPath(const QString &path);

// The old tab-separated file kept while a save commits the pair: path +
// ".previous".
QString ResultKeptPath(const QString &path);

// What identifies the kept old tab-separated file while a save commits the
// pair: path + ".record".
QString ResultKeptRecordPath(const QString &path);

// Writes the pair as described above: SAVE_OK, SAVE_OPEN_FAILED (a file is
// refused, a name of the save is taken, or its record or a pending copy
// cannot be created) or SAVE_WRITE_FAILED (a write, sync or rename failed).
// On failure `failedPath` names the file and `reason` says why; both old
// files are as they were. `stepDone` is called after each step that changes
// something on disk (tests stop the process there).
// It first ends, under the same lock, what a save interrupted since any
// repair before it left (`setAside` as for RepairResultPair). Another save
// under way in the folder is waited for; with `wait` false the save does
// not wait and fails at once (SAVE_OPEN_FAILED, nothing written), so that a
// window never stops answering.
int CommitResultPair(const QString &txt, const QByteArray &txtData, const QString &csv, const QByteArray &csvData,
                     QString *failedPath, QString *reason, const std::function<void()> &stepDone = {},
                     bool wait = true, QStringList *setAside = nullptr);

// A name of its own for a kept file that cannot go: the kept name + "." + a
// number (the first one free).
QString ResultSetAsidePath(const QString &path, int number);

// Brings a pair left by an interrupted save back to a matching pair (see
// above). False when the text file could not follow and the old
// tab-separated file was put back (or the new one removed) instead.
// `setAside` gets the names of the kept files set aside. With `wait` false
// a repair finding another save under way leaves everything to it.
bool RepairResultPair(const QString &txtFileName, const QString &csvFileName, QStringList *setAside = nullptr,
                      bool wait = true);
