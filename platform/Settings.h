#pragma once
// Named values in named sections, kept in an ini file: the stand-in for both the
// registry-ini wrapper on a key of the current user and the plain ini-file
// wrapper ("ProcessParam.ini", "DiraVivare.ini").
//
// A registry key path such as "Software\Tarnwick\Vortrel\CommonGyroProgram\"
// maps to ConfigFolder() + "Tarnwick/Vortrel/CommonGyroProgram.ini" (a leading
// "Software" is dropped; '\' and '/' both separate the parts). A section is an
// ini group; values without a section (values directly in the key) use the
// empty section name. Section and value names match ignoring letter case, as
// the registry's and Windows ini readers' do: a write changes the value that
// stands, its name spelt as it is, and never adds a section or value that
// differs from one there only in case.
//
// Storage: integers as 32-bit decimal text, truth values as "0"/"1" (read back
// as integers, non-zero = true; "true"/"false" are accepted too), reals in the
// C locale with the shortest text that reads back to the same double (a comma
// as decimal separator is accepted when reading), texts in UTF-8; a text that
// is not UTF-8 (written by an older program) reads as Windows-1252, so a byte
// 0xB0 reads as '°'. A file or folder name (ReadPath/WritePath) is kept by
// the bytes of its name both ways, UTF-8 or not (platform/FileNames). A
// missing or unreadable value reads as the caller's default. Every write goes
// to the file at once; a write returns false when the file could not be
// written (the change is then held, below).
//
// The file is kept by a store of our own (platform/IniText): a write changes
// only the line of the value it writes (or adds it to its section, or adds
// the section), and every other byte of the file (comments, order, spacing,
// lines that are no setting, what other programs or the user wrote) stays as
// it was. A value reads as Windows ini readers read it: without the blanks
// and CRs around it and without one pair of quotes around it; a value that
// would read back otherwise is written in double quotes, so what is written
// reads back the same. A value, section or value name that would start a line
// of its own (a line break or NUL in it) or read back otherwise (a '=' in a
// value name, blanks around a name) is refused: the write returns false and
// the file is left as it is. A value written as it reads already leaves its
// line as it stands. A file is never refused for bytes that are not UTF-8; a
// file saved as UTF-16 with a byte order mark ("Unicode") is read as such and
// written back in UTF-16 (platform/IniCoding).
//
// The file is read only through the check every reader makes (OpenInputFile,
// bounded as a settings file) and written only through ReplaceFile. Each
// write is one read-change-replace under an advisory lock (flock) on the file
// itself, which every program of the suite takes: the file is read again
// under the lock, the change applied to what it holds and the result renamed
// into place before the lock is let go, so no writer loses what another
// wrote. A lock found on a file that was replaced meanwhile is let go and
// taken on the file that is there now. The suite's writers hold the lock for
// one read-change-replace; a writer waits for it a few seconds at most. When
// another program holds it longer, or the write fails (a full disk), the
// change is held for the run (whichever object on the file made it): what is
// read has it, the next write to the file (trying the lock once, without
// waiting, after it was found held) writes it with its own, and what is still
// held when the program ends is tried once more, waiting as long again (into
// a folder that is still there). The program says each such problem once per
// file and run (SetProblemReport).
//
// A file that is a link to a regular file is read and written where the link
// points. One that is anything else (a folder, a named pipe, a device or a
// link to one, a link to nothing, a file too large to be settings), or whose
// text holds a NUL byte (a damaged file: no settings writer puts one there),
// is refused: it is left as it is, every value reads as its default, and what
// is written lives in the object until it goes (Refusal() says why). A
// regular file that cannot be written (read-only, immutable, in a folder that
// takes no new files) is read; it is said once, as a failed write is
// (WriteRefusal() says why), and what is written is held as when a write
// fails, so a file that takes writes later gets it. A read after the file
// changed, and each write, take in what other programs wrote.
#include "platform/IniCoding.h"

#include <QString>
#include <QByteArray>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform {

class Settings {
public:
    // Opens a plain ini file by path (created, with its folder, by the first
    // write). On "" the values live in the object only.
    explicit Settings(const QString &iniFilePath);
    ~Settings();
    Settings(Settings &&) noexcept;
    Settings &operator=(Settings &&) noexcept;
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // Opens (creating when missing) the key of the current user; nullptr when
    // its folder cannot be made (`problem` then names the folder and says so).
    static std::unique_ptr<Settings> OpenRegistryKey(const QString &keyPath, QString *problem = nullptr);
    // Where a settings file's lock stayed held or a write failed is said:
    // the program's log and standard error. Each problem is said once per
    // file and run; without a report it is not said.
    static void SetProblemReport(std::function<void(const QString &text)> report);
    // The ini file that holds `keyPath` ("" when the config folder is not available).
    static QString RegistryKeyFile(const QString &keyPath);

    QString FilePath() const;
    // Why the file is not used ("it is a named pipe"); "" when it is.
    QString Refusal() const;
    // Why the file, which is used, could not be written when the object was
    // made ("Permission denied", "Operation not permitted", or its folder's
    // reason); "" when it could.
    QString WriteRefusal() const;

    bool ReadBool(const QString &section, const QString &name, bool defaultValue) const;
    int32_t ReadInteger(const QString &section, const QString &name, int32_t defaultValue) const;
    double ReadFloat(const QString &section, const QString &name, double defaultValue) const;
    QString ReadString(const QString &section, const QString &name, const QString &defaultValue) const;
    // A file or folder name, every byte of it kept.
    QString ReadPath(const QString &section, const QString &name, const QString &defaultPath) const;

    bool WriteBool(const QString &section, const QString &name, bool value);
    bool WriteInteger(const QString &section, const QString &name, int32_t value);
    bool WriteFloat(const QString &section, const QString &name, double value);
    bool WriteString(const QString &section, const QString &name, const QString &value);
    bool WritePath(const QString &section, const QString &name, const QString &path);

    bool ValueExists(const QString &section, const QString &name) const;
    bool SectionExists(const QString &section) const;
    bool EraseSection(const QString &section);
    bool DeleteKey(const QString &section, const QString &name);

    // The whole text of the file as the store reads it (a UTF-16 file's in
    // UTF-8), with what is held applied; "" when the file is refused.
    QByteArray Text() const;

    // Writes the changes another copy of the file (Qt's own settings, kept in
    // a file of this process) made from `before` to `after`, setting by
    // setting as `after` writes them (ini::WithChanges), as every write goes.
    bool WriteChanges(const QByteArray &before, const QByteArray &after);

    // Writes held changes and takes in changes other processes made; false
    // when some are still held.
    bool UpdateFile();

private:
    // Reads the file (nothing when it is refused).
    void Load() const;
    // Loads again when the file changed since it was last read or written.
    void Fresh() const;
    // Applies `change` to the file, under its lock, or only to the text held
    // here when the file is refused or cannot be written.
    bool Change(const std::function<QByteArray(const QByteArray &)> &change);
    // The read-change-replace of a file that is used, with the changes held
    // before (only those when `change` is empty).
    bool ChangeFile(const std::function<QByteArray(const QByteArray &)> &change);
    bool WriteBytes(const QString &section, const QString &name, const QByteArray &value);

    QString path_;
    mutable QString refusal_;
    QString writeRefusal_;
    mutable QByteArray text_;                     // the file as last read or written
    mutable ini::Coding coding_ = ini::Coding::Bytes; // how the file holds it
    mutable QByteArray stamp_;                    // of that file (FileStamp)
};

} // namespace platform
