/*
 * Sets TZ for an object's lifetime; the destructor restores the earlier value or removes TZ, and
 * each change calls tzset so local-time conversions follow it.
 */
#include "platform/TimeZone.h"

#include <cstdlib>
#include <ctime>

namespace platform {

ScopedTimeZone::ScopedTimeZone(const char *zone)
{
    if (const char *old = std::getenv("TZ")) {
        old_ = old;
        hadOld_ = true;
    }
    setenv("TZ", zone, 1);
    tzset();
}

ScopedTimeZone::~ScopedTimeZone()
{
    if (hadOld_)
        setenv("TZ", old_.c_str(), 1);
    else
        unsetenv("TZ");
    tzset();
}

} // namespace platform
