#pragma once
// Named values in named sections, kept in an ini file: the stand-in for both the
// registry-ini wrapper on a key of the current user and the plain ini-file
// wrapper ("ProcessParam.ini", "DiraVivare.ini").
//
// A registry key path such as "Software\Tarnwick\Vortrel\CommonGyroProgram\"
// maps to ConfigFolder() + "Tarnwick/Vortrel/CommonGyroProgram.ini" (a leading
// "Software" is dropped; '\' and '/' both separate the parts). A section is an
// ini group; values without a section (values directly in the key) use the
// empty section name. Value names are case-sensitive.
//
// Storage: integers as 32-bit decimal text, truth values as "0"/"1" (read back
// as integers, non-zero = true; "true"/"false" are accepted too), reals in the
// C locale with the shortest text that reads back to the same double (a comma
// as decimal separator is accepted when reading), texts as they are. A missing
// or unreadable value reads as the caller's default. Every write goes to the
// file at once; a write returns false when the file could not be written.
//
// The file is kept by a store of our own (platform/IniText): a write changes
// only the line of the value it writes (or adds it to its section, or adds
// the section), and every other byte of the file (comments, order, spacing,
// lines that are no setting, what other programs or the user wrote) stays as
// it was. A value reads back exactly as it stands after the '=' of its line,
// so what is written reads back the same. A value, section or value name
// that would start a line of its own (a line break or NUL in it) or read back
// otherwise (a '=' in a value name, blanks around a name) is refused: the
// write returns false and the file is left as it is.
//
// The file is read only through the check every reader makes (OpenInputFile,
// bounded as a settings file) and written only through ReplaceFile. Each
// write is one read-change-replace under an advisory lock (flock) on the file
// itself, which every program of the suite takes: the file is read again
// under the lock, the change applied to what it holds and the result renamed
// into place before the lock is let go, so no writer loses what another
// wrote. A lock found on a file that was replaced meanwhile is let go and
// taken on the file that is there now. A writer waits for the lock as long as
// another holds it; the suite's writers hold it for one read-change-replace.
//
// A file that is a link to a regular file is read and written where the link
// points. One that is anything else (a folder, a named pipe, a device or a
// link to one, a link to nothing, a file too large to be settings) is
// refused: it is left as it is, every value reads as its default, and what is
// written lives in the object until it goes (Refusal() says why). A regular
// file that cannot be written (read-only, immutable, in a folder that takes
// no new files) is read, and what is written lives in the object the same
// way (WriteRefusal() says why). A read after the file changed, and each
// write, take in what other programs wrote.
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
    // True when the file at `path` exists but is no settings text (a NUL
    // byte, or not UTF-8): writing to it would lose what it holds.
    static bool FileIsDamaged(const QString &path);
    // The ini file that holds `keyPath` ("" when the config folder is not available).
    static QString RegistryKeyFile(const QString &keyPath);

    QString FilePath() const;
    // Why the file is not used ("it is a named pipe"); "" when it is.
    QString Refusal() const;
    // Why the file, which is used, cannot be written ("Permission denied",
    // "Operation not permitted", or its folder's reason); "" when it can.
    QString WriteRefusal() const;

    bool ReadBool(const QString &section, const QString &name, bool defaultValue) const;
    int32_t ReadInteger(const QString &section, const QString &name, int32_t defaultValue) const;
    double ReadFloat(const QString &section, const QString &name, double defaultValue) const;
    QString ReadString(const QString &section, const QString &name, const QString &defaultValue) const;

    bool WriteBool(const QString &section, const QString &name, bool value);
    bool WriteInteger(const QString &section, const QString &name, int32_t value);
    bool WriteFloat(const QString &section, const QString &name, double value);
    bool WriteString(const QString &section, const QString &name, const QString &value);

    bool ValueExists(const QString &section, const QString &name) const;
    bool SectionExists(const QString &section) const;
    bool EraseSection(const QString &section);
    bool DeleteKey(const QString &section, const QString &name);

    // Writes pending changes and takes in changes other processes made.
    bool UpdateFile();

private:
    // Reads the file (nothing when it is refused).
    void Load() const;
    // Loads again when the file changed since it was last read or written.
    void Fresh() const;
    // Applies `change` to the file, under its lock, or only to the text held
    // here when the file is refused or cannot be written.
    bool Change(const std::function<QByteArray(const QByteArray &)> &change);
    // The read-change-replace of a file that is used.
    bool ChangeFile(const std::function<QByteArray(const QByteArray &)> &change);

    QString path_;
    mutable QString refusal_;
    QString writeRefusal_;
    bool heldOnly_ = false;                       // the text holds writes the file does not
    mutable QByteArray text_;                     // the file as last read or written
    mutable QByteArray stamp_;                    // of that file (FileStamp)
};

} // namespace platform
