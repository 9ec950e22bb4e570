/*
 * Checks and rounds the values of depth/time lines against what the file will hold. ValueAsWritten
 * passes a value through the writers' five-decimal text and back. LineValueProblem picks a limit
 * by the tag's first letter and judges the rounded value, sending depths on to DepthProblem.
 * ShowableValue uses those checks so a grid's rounding never shows a value the file refuses.
 */
#include "lib/common/DepthValues.h"

#include "lib/common/DepthFile.h"

#include <charconv>
#include <cmath>

double ValueAsWritten(double value)
{
    if (!std::isfinite(value))
        return value;
    const QByteArray text = depthfile::FormatFixed(value, 5);
    double written = value;
    // If parsing fails, `written` keeps the original value.
    std::from_chars(text.constData(), text.constData() + text.size(), written);
    return written;
}

QString DepthProblem(double depth)
{
    if (!std::isfinite(depth))
        return QStringLiteral("depth not a finite number");
    // Example: 19999.999996 is written "20000.00000" and refused; -0.000004 becomes -0.0, which is
    // not below 0.
    depth = ValueAsWritten(depth);
    if (depth < 0)
        return QStringLiteral("depth below 0");
    if (depth >= MAX_STATION_DEPTH)
        return QStringLiteral("depth of %1 m or more").arg(MAX_STATION_DEPTH);
    return {};
}

namespace {

QString BeyondLength(const char *what, double value, double limit)
{
    if (std::fabs(value) <= limit)
        return {};
    // The limit is shown in whole kilometres: MAX_COLLAR_GRID gives "100000".
    return QStringLiteral("%1 beyond %2 km either way").arg(QLatin1String(what)).arg(limit / 1000.0, 0, 'f', 0);
}

QString BeyondAngle(const char *what, double value, double limit, const char *span)
{
    if (std::fabs(value) <= limit)
        return {};
    return QStringLiteral("%1 beyond %2 either way (%3 rad)")
        .arg(QLatin1String(what), QLatin1String(span))
        .arg(limit, 0, 'f', 5);
}

} // namespace

QString LineValueProblem(const char *tag, double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("value not a finite number");
    value = ValueAsWritten(value);
    // Only the first letter decides for most tags; a "W" tag other than X, Y or Z has no limit.
    switch (tag[0]) {
    case 'D':
    case 'P':
        return DepthProblem(value);
    case 'W':
        if (tag[1] == 'X')
            return BeyondLength("easting", value, MAX_COLLAR_GRID);
        if (tag[1] == 'Y')
            return BeyondLength("northing", value, MAX_COLLAR_GRID);
        if (tag[1] == 'Z')
            return BeyondLength("elevation", value, MAX_COLLAR_ELEVATION);
        return {};
    case 'T':
        if (tag[1] == 'V' || tag[1] == 'W')
            return BeyondAngle("toolface offset", value, MAX_TOOLFACE_OFFSET, "two turns");
        return BeyondAngle("scope position", value, MAX_TURN_ANGLE, "one turn");
    case 'M':
        return BeyondAngle("declination", value, MAX_DECLINATION, "one turn");
    case 'A':
    case 'C':
    case 'S':
        return BeyondAngle("azimuth", value, MAX_TURN_ANGLE, "one turn");
    default:
        return {};
    }
}

QString TypedValueRefusal(const QString &what, const QString &typed, const QString &reason)
{
    return QStringLiteral("%1 %2 refused: %3.").arg(what, typed, reason);
}

double ShowableValue(const char *tag, double value, double factor, int decimals)
{
    const double shown = value * factor;
    const double scale = std::pow(10.0, decimals);
    const double rounded = std::round(shown * scale) / scale;
    // A zero factor returns the value unchanged, because the rounded value cannot be divided back.
    // Example: 19999.99999 m at 2 decimals rounds to 20000.00, which is refused, so 19999.99 is
    // shown.
    if (factor == 0 || !LineValueProblem(tag, value).isEmpty() || LineValueProblem(tag, rounded / factor).isEmpty())
        return shown;
    return std::trunc(shown * scale) / scale;
}
