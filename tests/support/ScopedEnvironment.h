#pragma once
// Sets one environment variable for the lifetime of the object and puts the
// value before it back afterwards.
#include <QByteArray>
#include <QString>

namespace testing_support {

class ScopedEnvironment {
public:
    ScopedEnvironment(const char *name, const QString &value) : name_(name), saved_(qgetenv(name))
    {
        qputenv(name, value.toLocal8Bit());
    }
    ~ScopedEnvironment() { qputenv(name_, saved_); }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    const char *name_;
    QByteArray saved_;
};

} // namespace testing_support
