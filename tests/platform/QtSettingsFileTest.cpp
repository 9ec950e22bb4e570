// Qt's own settings file ("QtProject.conf", the file dialogs' state) read
// and written by the rules of the programs' own settings files: a "Unicode"
// file is the text it holds, changed value by value and kept in UTF-16; one
// holding a NUL byte is damaged, said and left as it is.
#include "platform/Folders.h"
#include "support/ScopedEnvironment.h"
#include "support/TempDir.h"
#include "support/Waits.h"

#include <QDir>
#include <QSettings>
#include <gtest/gtest.h>

using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

QByteArray Utf16LittleEndian(const QString &text)
{
    QByteArray bytes;
    for (const QChar c : text) {
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    return bytes;
}

// Sets `name` to `value` in Qt's own settings, as a file dialog keeps its
// state, and waits until the file under `root` holds `expected`.
bool SetAsQtDoes(const QString &name, const QString &value, const QString &file, const QByteArray &expected)
{
    platform::KeepQtSettingsUnderRoot();
    {
        QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
        qt.setValue(name, value);
    }
    return testing_support::WaitUntil([&] { return ReadAll(file) == expected; });
}

} // namespace

// Run after run: Qt reads what the file says, and each run's change is one
// line more, in UTF-16, nothing else touched (Qt once read the bytes as
// text of its own and wrote them back escaped, fourfold every run).
TEST(QtSettingsFile, AUtf16FileIsReadAndChangedValueByValueInUtf16)
{
    TempDir root;
    const QString file = root.file(QStringLiteral("config/QtProject.conf"));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("config")));
    const QString text = QChar(0xFEFF) + QStringLiteral("; kept by hand\r\n[FileDialog]\r\nlastVisited=file:///data\r\n");
    root.write("config/QtProject.conf", Utf16LittleEndian(text));
    {
        testing_support::ScopedEnvironment rooted("VORTREL_ROOT", root.path());
        platform::KeepQtSettingsUnderRoot();
        EXPECT_EQ(platform::QtSettingsRefusal(), QString());
        EXPECT_EQ(QSettings(QSettings::UserScope, QStringLiteral("QtProject")).value(QStringLiteral("FileDialog/lastVisited")),
                  QStringLiteral("file:///data"));
        QString expected = text;
        expected.replace(QStringLiteral("file:///data"), QStringLiteral("file:///surveys"));
        EXPECT_TRUE(SetAsQtDoes(QStringLiteral("FileDialog/lastVisited"), QStringLiteral("file:///surveys"), file,
                                Utf16LittleEndian(expected)))
            << ReadAll(file).toHex().constData();
        expected += QStringLiteral("viewMode=Detail\r\n");
        EXPECT_TRUE(SetAsQtDoes(QStringLiteral("FileDialog/viewMode"), QStringLiteral("Detail"), file,
                                Utf16LittleEndian(expected)))
            << ReadAll(file).toHex().constData();
    }
    platform::KeepQtSettingsUnderRoot(); // the test program's own root again
}

// A NUL byte says the file is damaged: refused with its line, as the
// programs' own files are, and left as it is by what Qt writes.
TEST(QtSettingsFile, OneHoldingANulByteIsRefusedAndLeftAsItIs)
{
    TempDir root;
    const QString file = root.file(QStringLiteral("config/QtProject.conf"));
    ASSERT_TRUE(QDir(root.path()).mkpath(QStringLiteral("config")));
    const char raw[] = "[FileDialog]\nlastVisited=file:///d\0ata\n";
    const QByteArray damaged(raw, sizeof raw - 1);
    root.write("config/QtProject.conf", damaged);
    {
        testing_support::ScopedEnvironment rooted("VORTREL_ROOT", root.path());
        platform::KeepQtSettingsUnderRoot();
        EXPECT_EQ(platform::QtSettingsRefusal(), QStringLiteral("it holds a NUL byte in line 2"));
        {
            QSettings qt(QSettings::UserScope, QStringLiteral("QtProject"));
            qt.setValue(QStringLiteral("FileDialog/viewMode"), QStringLiteral("Detail"));
        }
        platform::KeepQtSettingsUnderRoot();
        EXPECT_EQ(ReadAll(file), damaged);
    }
    platform::KeepQtSettingsUnderRoot(); // the test program's own root again
}
