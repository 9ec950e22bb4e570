#include "brantholm/core/read/Surveytime.h"

#include <ctime>

namespace {
bool BreakDown(uint32_t utc, bool local, std::tm &out)
{
    const std::time_t t = static_cast<std::time_t>(utc);
    return local ? localtime_r(&t, &out) != nullptr : gmtime_r(&t, &out) != nullptr;
}

int Bcd(uint8_t b)
{
    return (b >> 4) * 10 + (b & 0x0F);
}
} // namespace

int32_t PseudoTimeOf(int year, int month, int day, int hour, int minute, int second)
{
    uint32_t v = static_cast<uint32_t>(year - 2000) * 31622400u;
    v += static_cast<uint32_t>(month) * 2678400u;
    v += static_cast<uint32_t>(day) * 86400u;
    v += static_cast<uint32_t>(hour) * 3600u;
    v += static_cast<uint32_t>(minute) * 60u;
    v += static_cast<uint32_t>(second);
    return static_cast<int32_t>(v);
}

int32_t iUtcToPseudo(uint32_t utc, bool local)
{
    if (utc == 0)
        return 0;
    std::tm tm{};
    if (!BreakDown(utc, local, tm))
        return 0;
    return PseudoTimeOf(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
}

int32_t iBcdStampToPseudo(const uint8_t stamp[7])
{
    // The two-digit year stands for the year itself: (yy + 2000) - 2000.
    return PseudoTimeOf(2000 + Bcd(stamp[6]), Bcd(stamp[5]), Bcd(stamp[4]), Bcd(stamp[2]), Bcd(stamp[1]),
                        Bcd(stamp[0]));
}

QString sFormatTime(uint32_t utc, bool local)
{
    std::tm tm{};
    if (!BreakDown(utc, local, tm))
        return QStringLiteral("N/A");
    return QStringLiteral("%1-%2-%3 %4:%5:%6")
        .arg(tm.tm_year + 1900, 4, 10, QLatin1Char('0'))
        .arg(tm.tm_mon + 1, 2, 10, QLatin1Char('0'))
        .arg(tm.tm_mday, 2, 10, QLatin1Char('0'))
        .arg(tm.tm_hour, 2, 10, QLatin1Char('0'))
        .arg(tm.tm_min, 2, 10, QLatin1Char('0'))
        .arg(tm.tm_sec, 2, 10, QLatin1Char('0'));
}

QString sFormatUtcAndLocal(uint32_t utc)
{
    return QStringLiteral("UTM: ") + sFormatTime(utc, false) + QStringLiteral(", local: ") + sFormatTime(utc, true);
}
