#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// A fresh folder for one test, removed afterwards, names of every kind in
// it too.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir &) = delete;
    TempDir &operator=(const TempDir &) = delete;
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;
    // Removes what the folder holds by the bytes of the names (Qt's own
    // removal decodes them, and leaves a name in no UTF-8 behind).
    void RemoveInside() const;

private:
    QTemporaryDir dir_;
};

// Bytes of a whole file ("" when it cannot be read).
QByteArray ReadAll(const QString &path);

// Folder of the checked-in test fixtures.
QString FixturePath(const QString &name);

} // namespace testing_support
