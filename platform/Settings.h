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
// The file is read only through the check every reader makes (OpenInputFile,
// bounded as a settings file) and written only through ReplaceFile: the ini
// parser works on a private working copy and never touches the file itself.
// A file that is a link to a regular file is read and written where the link
// points. One that is anything else (a named pipe, a device or a link to one,
// a link to nothing, a file too large to be settings) is refused: it is left
// as it is, every value reads as its default, and what is written lives in
// the working copy until the object goes (Refusal() says why). A read after
// the file changed, and each write, take in what other programs wrote.
#include <QString>
#include <cstdint>
#include <memory>

class QSettings;
class QTemporaryDir;

namespace platform {

class Settings {
public:
    // Opens a plain ini file by path (created, with its folder, by the first write).
    explicit Settings(const QString &iniFilePath);
    ~Settings();
    Settings(Settings &&) noexcept;
    Settings &operator=(Settings &&) noexcept;
    Settings(const Settings &) = delete;
    Settings &operator=(const Settings &) = delete;

    // Opens (creating when missing) the key of the current user; nullptr when
    // it cannot be opened (its folder cannot be made or the file not written;
    // `problem` then names the folder or file and says which).
    static std::unique_ptr<Settings> OpenRegistryKey(const QString &keyPath, QString *problem = nullptr);
    // True when the file at `path` exists but is no settings text (a NUL
    // byte, or not UTF-8): writing to it would lose what it holds.
    static bool FileIsDamaged(const QString &path);
    // The ini file that holds `keyPath` ("" when the config folder is not available).
    static QString RegistryKeyFile(const QString &keyPath);

    QString FilePath() const;
    // Why the file is not used ("it is a named pipe"); "" when it is.
    QString Refusal() const;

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
    // Reads the file into a new working copy (once refused, keeps the copy).
    void Load() const;
    // Loads again when the file changed since it was last read or written.
    void Fresh() const;
    // Writes the working copy to the file: false when it cannot be.
    bool Store();

    QString path_;
    std::unique_ptr<QTemporaryDir> folder_;       // holds the working copy
    mutable QString refusal_;
    mutable QByteArray stamp_;                    // the file as last read or written (FileStamp)
    mutable std::unique_ptr<QSettings> settings_; // on the working copy
};

} // namespace platform
