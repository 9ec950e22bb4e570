/*
 * Splits a printf-style format into the literal text around one conversion, renders the value
 * itself with std::to_chars so no locale enters, then pads it to the width and joins the pieces
 * again. Each Print function parses first and then picks a body: fixed-point for doubles, decimal
 * or hex for integers, and a possibly shortened text for strings. A format with no '%' yields only
 * its literal text.
 */
#include "brantholm/core/results/Printformat.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <string_view>

namespace {

// Before and After point into the caller's format string, so they are valid only while that string
// lives. Precision -1 means no '.' was given.
struct FormatParts {
    std::string_view Before;
    std::string_view After;
    bool LeftAlign = false;
    bool ZeroPad = false;
    int Width = 0;
    int Precision = -1;
    char Conversion = 0; // 0: no conversion in the format
};

FormatParts Parse(const char *format)
{
    FormatParts parts;
    const std::string_view f(format);
    const size_t percent = f.find('%');
    if (percent == std::string_view::npos) {
        parts.Before = f;
        return parts;
    }
    parts.Before = f.substr(0, percent);
    size_t i = percent + 1;
    // Flags may repeat in any order. If both are present, '-' wins over '0' in Assemble.
    for (; i < f.size() && (f[i] == '-' || f[i] == '0'); ++i)
        (f[i] == '-' ? parts.LeftAlign : parts.ZeroPad) = true;
    for (; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
        parts.Width = parts.Width * 10 + (f[i] - '0');
    if (i < f.size() && f[i] == '.') {
        parts.Precision = 0;
        for (++i; i < f.size() && f[i] >= '0' && f[i] <= '9'; ++i)
            parts.Precision = parts.Precision * 10 + (f[i] - '0');
    }
    // Length modifiers are skipped, so "%9lu" and "%9u" parse alike. Only the first conversion is
    // read; anything after it, even another '%', is copied as literal After text.
    while (i < f.size() && (f[i] == 'l' || f[i] == 'h'))
        ++i;
    if (i < f.size())
        parts.Conversion = f[i++];
    parts.After = f.substr(i);
    return parts;
}

QByteArray Assemble(const FormatParts &parts, QByteArray body, bool numeric)
{
    QByteArray out(parts.Before.data(), static_cast<qsizetype>(parts.Before.size()));
    // Width counts bytes and never truncates. For example, "%9.2lf " with 3.14159 gives the body
    // "3.14" (4 bytes), so pad is 5 and five spaces are prepended.
    const qsizetype pad = parts.Width - body.size();
    if (pad > 0) {
        if (parts.LeftAlign) {
            body.append(pad, ' ');
        } else if (parts.ZeroPad && numeric) {
            // Zeros go after a leading minus: -3.5 with "%06.1f" has the body "-3.5", pad 2, and
            // "00" inserted at 1 gives "-003.5".
            const qsizetype sign = (!body.isEmpty() && body[0] == '-') ? 1 : 0;
            body.insert(sign, QByteArray(pad, '0'));
        } else {
            body.prepend(QByteArray(pad, ' '));
        }
    }
    out.append(body);
    out.append(parts.After.data(), static_cast<qsizetype>(parts.After.size()));
    return out;
}

QByteArray Fixed(double value, int precision)
{
    // NaN and the infinities are spelled out by hand, because to_chars is asked only for finite
    // fixed notation.
    if (std::isnan(value))
        return std::signbit(value) ? "-nan" : "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The integer part of any finite double has at most 309 digits, which leaves room for the
    // sign, the point and the precisions used here.
    char buffer[400];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::fixed, precision);
    return QByteArray(buffer, static_cast<qsizetype>(result.ptr - buffer));
}

QByteArray Integer(int64_t value, char conversion, int precision)
{
    char buffer[32];
    std::to_chars_result result;
    if (conversion == 'x' || conversion == 'X')
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint64_t>(static_cast<uint32_t>(value)), 16);
    else if (conversion == 'u')
        result = std::to_chars(buffer, buffer + sizeof buffer, static_cast<uint32_t>(value));
    else
        result = std::to_chars(buffer, buffer + sizeof buffer, value);
    QByteArray digits(buffer, static_cast<qsizetype>(result.ptr - buffer));
    if (conversion == 'X')
        digits = digits.toUpper();
    const bool negative = digits.startsWith('-');
    const qsizetype count = digits.size() - (negative ? 1 : 0);
    // For integers, precision is a minimum digit count that does not include the sign: -7 with
    // precision 3 gives "-007".
    if (precision > count)
        digits.insert(negative ? 1 : 0, QByteArray(precision - count, '0'));
    return digits;
}

} // namespace

QByteArray PrintDouble(const char *format, double value)
{
    const FormatParts parts = Parse(format);
    if (parts.Conversion == 0)
        return Assemble(parts, {}, false);
    return Assemble(parts, Fixed(value, parts.Precision < 0 ? 6 : parts.Precision), true);
}

QByteArray PrintInteger(const char *format, int64_t value)
{
    const FormatParts parts = Parse(format);
    if (parts.Conversion == 0)
        return Assemble(parts, {}, false);
    return Assemble(parts, Integer(value, parts.Conversion, parts.Precision), true);
}

QByteArray PrintText(const char *format, const QByteArray &text)
{
    const FormatParts parts = Parse(format);
    if (parts.Conversion == 0)
        return Assemble(parts, {}, false);
    // Precision cuts the text to that many bytes before padding, as %.3s would.
    const QByteArray body = parts.Precision >= 0 ? text.left(parts.Precision) : text;
    return Assemble(parts, body, false);
}
