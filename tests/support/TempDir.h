#pragma once
#include <QByteArray>
#include <QString>
#include <QTemporaryDir>

namespace testing_support {

// A fresh folder for one test, removed afterwards.
class TempDir {
public:
    TempDir();
    QString path() const { return dir_.path(); }
    QString file(const QString &name) const { return dir_.filePath(name); }
    void write(const QString &name, const QByteArray &bytes) const;
    QByteArray read(const QString &name) const;

private:
    QTemporaryDir dir_;
};

// Bytes of a whole file ("" when it cannot be read).
QByteArray ReadAll(const QString &path);

// Folder of the checked-in test fixtures.
QString FixturePath(const QString &name);

} // namespace testing_support
