#pragma once
// What a program's own file (settings, processing parameters, log) may be
// found to be instead of a regular file, as the program must leave it: a
// named pipe, a device node of the test's own making (never a system one),
// links to either, a link to nothing, a sparse file too large for its kind;
// and a link to a regular file, which is written where it points.
#include <QString>
#include <QtGlobal>
#include <vector>

namespace testing_support {

struct OwnFile {
    enum Form { NamedPipe, DeviceNode, LinkToDeviceNode, LinkToNamedPipe, DanglingLink, TooLarge, LinkToRegularFile };
    Form Made;
    const char *What;  // for the test's messages
    QString Reason;    // what the refusal says about it ("" for the link to a regular file)
};

// The forms for a file of at most `maxSize` bytes (0: no bound, no
// too-large form).
std::vector<OwnFile> OwnFileForms(const QString &kindName = QString(), qint64 maxSize = 0);

// Makes `file` at `path`, what a link points to beside it (`path` + ".target").
// False when it cannot be made (a device node needs the right to make one).
bool MakeOwnFile(const OwnFile &file, const QString &path, qint64 maxSize = 0);

// "" when what MakeOwnFile made is as it was made (the link to a regular file:
// still a link, to the same file, still a regular file), else what changed.
QString OwnFileChange(const OwnFile &file, const QString &path, qint64 maxSize = 0);

// The regular file a LinkToRegularFile points to.
QString OwnFileTarget(const QString &path);

// Sets or clears the immutable attribute of `path` (no link followed): it
// can then be neither written, renamed over, removed nor linked to. False
// when the test may not (it needs the right to change a file's attributes
// and a file system that has them).
bool SetImmutable(const QString &path, bool on);

// What a settings file may be that a program cannot write: a folder, a
// regular file that takes no writes, a link to a regular file in a folder
// that takes no new files. "Takes no writes" is made immutable where the
// test may (the right to change a file's attributes), else read-only, which
// holds only for a user who is not the superuser.
struct UnwritableFile {
    enum Form { Folder, LockedFile, LinkIntoLockedFolder };
    Form Made;
    const char *What; // for the test's messages
};
std::vector<UnwritableFile> UnwritableFileForms();

// Makes `file` at `path` (what the link points to lies in `path` + ".locked/").
// Returns what the system says to a write there ("Permission denied",
// "Operation not permitted"), "" when it cannot be made.
QString MakeUnwritableFile(const UnwritableFile &file, const QString &path);
// Takes away what MakeUnwritableFile put on it, so that it can be removed.
void ReleaseUnwritableFile(const QString &path);
// The folder a LinkIntoLockedFolder points into.
QString LockedFolderOf(const QString &path);

// A settings file as a user may write it by hand, with every construct the
// store must keep: comments of both kinds, values with ';', backslashes,
// quotes, blanks, names with blanks, a section named like a path, a line that
// is no setting, a '[' without its ']', blank lines, CR LF and LF ends.
QByteArray HandWrittenSettings();
// "" when `written` holds every line of `original` unchanged and in order,
// and besides them only settings, section headers and blank lines; else what
// was lost or added.
QString HandWrittenLinesKept(const QByteArray &original, const QByteArray &written);

} // namespace testing_support
