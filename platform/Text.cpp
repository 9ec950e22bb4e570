/*
 * Trims from both ends every character at or below U+0020, so spaces, tabs, line breaks and other
 * controls go.
 */
#include "platform/Text.h"

namespace platform {

QString TrimControls(const QString &text)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && text.at(start).unicode() <= 0x20)
        ++start;
    while (end > start && text.at(end - 1).unicode() <= 0x20)
        --end;
    return text.mid(start, end - start);
}

} // namespace platform
