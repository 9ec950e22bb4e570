#pragma once
// The process's default locale for the life of the object (a test typed in a
// German locale), the one before it restored afterwards.
#include <QLocale>

namespace testing_support {

class ScopedLocale {
public:
    explicit ScopedLocale(const QLocale &locale) { QLocale::setDefault(locale); }
    ~ScopedLocale() { QLocale::setDefault(saved_); }
    ScopedLocale(const ScopedLocale &) = delete;
    ScopedLocale &operator=(const ScopedLocale &) = delete;

private:
    QLocale saved_; // taken before the constructor's body sets the new one
};

} // namespace testing_support
