#pragma once
// The process's time-zone rules (the TZ variable) set for one scope and put
// back afterwards: local-time conversions inside the scope follow `zone`.
#include <string>

namespace platform {

class ScopedTimeZone {
public:
    explicit ScopedTimeZone(const char *zone);
    ~ScopedTimeZone();
    ScopedTimeZone(const ScopedTimeZone &) = delete;
    ScopedTimeZone &operator=(const ScopedTimeZone &) = delete;

private:
    std::string old_;
    bool hadOld_ = false;
};

} // namespace platform
