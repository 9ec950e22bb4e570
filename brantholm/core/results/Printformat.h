#pragma once
// printf-style formatting of one value for the result files, always in the C
// locale and independent of the process locale: the conversions %s, %u/%lu,
// %i/%d, %x/%lx and %f/%lf with optional '-' flag, width and precision, and
// literal text before and after (such as "%9.2lf " or "=%.0lf/100\t").
// A format without a conversion is copied as it stands.
#include <QByteArray>
#include <cstdint>

QByteArray PrintDouble(const char *format, double value);
QByteArray PrintInteger(const char *format, int64_t value);
QByteArray PrintText(const char *format, const QByteArray &text);
