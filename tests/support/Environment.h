#pragma once
// Environment and folders for the tests of where programs keep their files.
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace testing_support {

// Sets an environment variable (unsets it for a null value) for the lifetime
// of the object; programs started meanwhile inherit it.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QByteArray &value)
        : name_(name), saved_(qgetenv(name)), had_(qEnvironmentVariableIsSet(name))
    {
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    ~ScopedEnvironment()
    {
        if (had_)
            qputenv(name_, saved_);
        else
            qunsetenv(name_);
    }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *name_;
    QByteArray saved_;
    bool had_;
};

// Makes `path` a name another user has taken: as root a folder of another
// user's (mode 0700); else a file, which no user's folder can be either.
inline void TakeForAnotherUser(const QString &path)
{
    const QByteArray native = QFile::encodeName(path);
    if (::geteuid() == 0) {
        ASSERT_TRUE(QDir().mkpath(path));
        ASSERT_EQ(::chown(native.constData(), 65534, 65534), 0);
        ASSERT_EQ(::chmod(native.constData(), 0700), 0);
    } else {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
}

} // namespace testing_support
