#pragma once
// Small text helpers that stand in for the framework's string routines.
#include <QString>

namespace platform {

// Removes every character up to and including the blank (control characters
// too) from both ends, as the framework's Trim does.
QString TrimControls(const QString &text);

// Value of one hexadecimal digit (either case), -1 when `c` is none.
constexpr int HexDigitValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace platform
