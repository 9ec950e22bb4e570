#pragma once
// File names as the system holds them: bytes, UTF-8 as a rule but not always
// (a name made on another system, or by a program that wrote other bytes).
// Qt's own conversion turns bytes that are not UTF-8 into U+FFFD, and the
// name then reaches the system as other bytes: a file that exists is "not
// there". Here each such byte is kept in the text as one of the code points
// U+DC80 to U+DCFF (lone low surrogates, which no valid UTF-8 gives), and
// turned back into that byte on the way to the system.
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QUrl>

namespace platform {

// The name `bytes` as text, every byte kept.
QString FileNameFromBytes(const QByteArray &bytes);

// The bytes of `name` for the system: the bytes it came as.
QByteArray FileNameBytes(const QString &name);

// The current folder, every byte of its name kept ("" when it has none).
QString CurrentFolder();

// `name` as an absolute, clean name: a relative one taken from the current
// folder, every byte kept (where QFileInfo and QDir decode the folder).
QString AbsoluteFileName(const QString &name);

// Whether a file of that name is there, a link followed (QFileInfo::exists
// by the bytes of the name).
bool FileExists(const QString &name);

// The size of the file of that name, a link followed; 0 when it is not there
// (QFileInfo::size by the bytes of the name).
qint64 FileSize(const QString &name);

// Removes the file of that name (QFile::remove by the bytes of the name).
bool RemoveFile(const QString &name);

// Whether anything has that name, a link to nothing included (lstat).
bool NameTaken(const QString &name);

// Whether the name is a folder, or a regular file, a link followed
// (QFileInfo::isDir and isFile by the bytes of the name).
bool FolderExists(const QString &name);
bool RegularFileExists(const QString &name);

// The parts of a name, as text only (nothing asked of the system; every
// byte kept): the folder it lies in, "." for a bare name, without a closing
// '/' ("/" for the root; QFileInfo::path); its last part (fileName); that
// part up to its last '.' (completeBaseName) and after it (suffix, "" when
// it has no '.').
QString FolderOf(const QString &name);
QString LastPartOf(const QString &name);
QString StemOf(const QString &name);
QString SuffixOf(const QString &name);

// The name of a local file's URL (a file dropped on a window), every byte
// of it kept where QUrl::toLocalFile decodes it.
QString FileNameFromUrl(const QUrl &url);

// The user's home folder, every byte of its name kept ($HOME, else the
// password database's).
QString HomeFolder();

// The running program's own file, every byte kept (the application's file
// path, which Qt decodes).
QString ProgramFile();

// The names of the files in `folder` (regular files, links to them included,
// hidden ones too), every byte kept; none when it cannot be read.
QStringList FileNamesIn(const QString &folder);
// The same for the folders in `folder` (links to folders included, not "."
// and "..").
QStringList FolderNamesIn(const QString &folder);

// `name` (a whole name, folders and all) as a person reads it, in the one
// spelling that leads back to its bytes: each byte that is no UTF-8 as its
// escape ("lat\xe9" reads "lat\xE9", never "laté", "lat?" or U+FFFD), as
// NameLines.h spells the parts of a name.
QString ShownFileName(const QString &name);

// `text` (a message, a log line) with the names in it spelt as
// ShownFileName spells them: each byte that is no UTF-8 as its escape
// ("\xE9"), and a backslash doubled where it would otherwise read as an
// escape ("lat\\xE9" is the folder named so by those characters).
QString ShownText(const QString &text);

} // namespace platform
