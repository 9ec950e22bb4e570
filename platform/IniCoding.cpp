/*
 * Converts settings files between their stored bytes and the UTF-8 text the store works on. The
 * byte order mark picks the coding; Decoded joins UTF-16 units into code points written as UTF-8,
 * and Encoded reverses that unit for unit. Lone surrogates and bytes that are not UTF-8 travel as
 * three-byte surrogate sequences, so an untouched line returns to its original bytes and
 * ValueBytes can recover raw bytes.
 */
#include "platform/IniCoding.h"

#include <cstdint>

namespace platform::ini {
namespace {

bool LittleEndian(Coding coding) { return coding == Coding::Utf16LittleEndian; }

char16_t UnitAt(const QByteArray &file, qsizetype at, Coding coding)
{
    const auto first = uint8_t(file[at]);
    const auto second = uint8_t(file[at + 1]);
    // Little-endian takes the first byte as the low one, so FF FE gives 0xFEFF.
    return LittleEndian(coding) ? char16_t(first | second << 8) : char16_t(first << 8 | second);
}

void AppendUnit(QByteArray &file, char16_t unit, Coding coding)
{
    const char low = char(unit & 0xFF);
    const char high = char(unit >> 8);
    if (LittleEndian(coding)) {
        file += low;
        file += high;
    } else {
        file += high;
        file += low;
    }
}

// `code` in UTF-8; a lone surrogate as UTF-8 would have it were it allowed.
void AppendUtf8(QByteArray &text, char32_t code)
{
    if (code < 0x80) {
        text += char(code);
    } else if (code < 0x800) {
        text += char(0xC0 | code >> 6);
        text += char(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
        text += char(0xE0 | code >> 12);
        text += char(0x80 | (code >> 6 & 0x3F));
        text += char(0x80 | (code & 0x3F));
    } else {
        text += char(0xF0 | code >> 18);
        text += char(0x80 | (code >> 12 & 0x3F));
        text += char(0x80 | (code >> 6 & 0x3F));
        text += char(0x80 | (code & 0x3F));
    }
}

bool IsHighSurrogate(char32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsLowSurrogate(char32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// The character whose UTF-8 starts at `at` (a lone surrogate's three bytes
// included) and its length; length 0 where no character starts there.
char32_t CodeAt(const QByteArray &text, qsizetype at, qsizetype *length)
{
    // Overlong forms and values past U+10FFFF give length 0, but surrogates pass, so ED B3 80
    // decodes to 0xDCC0.
    const auto lead = uint8_t(text[at]);
    qsizetype count = 0;
    char32_t code = 0;
    char32_t least = 0;
    if (lead < 0x80) {
        *length = 1;
        return lead;
    }
    if ((lead & 0xE0) == 0xC0) {
        count = 2, code = lead & 0x1F, least = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        count = 3, code = lead & 0x0F, least = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        count = 4, code = lead & 0x07, least = 0x10000;
    }
    *length = 0;
    if (count == 0 || at + count > text.size())
        return 0;
    for (qsizetype i = 1; i < count; ++i) {
        const auto next = uint8_t(text[at + i]);
        if ((next & 0xC0) != 0x80)
            return 0;
        code = code << 6 | (next & 0x3F);
    }
    if (code < least || code > 0x10FFFF)
        return 0;
    *length = count;
    return code;
}

} // namespace

Coding CodingOf(const QByteArray &file)
{
    if (file.startsWith("\xFF\xFE"))
        return Coding::Utf16LittleEndian;
    if (file.startsWith("\xFE\xFF"))
        return Coding::Utf16BigEndian;
    return Coding::Bytes;
}

QByteArray Decoded(const QByteArray &file, Coding coding)
{
    if (coding == Coding::Bytes)
        return file;
    QByteArray text;
    text.reserve(file.size() * 3 / 2);
    // The mark itself is decoded too, as EF BB BF, which the text reader skips and Encoded turns
    // back into the mark. An odd last byte is never read here (StrayEnd).
    for (qsizetype at = 0; at + 1 < file.size(); at += 2) {
        const char32_t unit = UnitAt(file, at, coding);
        if (IsHighSurrogate(unit) && at + 3 < file.size()) {
            const char32_t next = UnitAt(file, at + 2, coding);
            if (IsLowSurrogate(next)) {
                // For example, D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendUtf8(text, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
                at += 2;
                continue;
            }
        }
        // A unit outside a pair, such as a lone surrogate or a high one at the very end, is
        // written as it stands.
        AppendUtf8(text, unit);
    }
    return text;
}

QByteArray Encoded(const QByteArray &text, Coding coding)
{
    if (coding == Coding::Bytes)
        return text;
    QByteArray file;
    file.reserve(text.size() * 2);
    for (qsizetype at = 0; at < text.size();) {
        qsizetype length = 0;
        const char32_t code = CodeAt(text, at, &length);
        // A byte that starts no character, such as 0xE9 from Latin-1 text, becomes the unit
        // 0xDCE9, which ValueBytes turns back into 0xE9.
        if (length == 0) {
            AppendUnit(file, char16_t(0xDC00 + uint8_t(text[at])), coding);
            ++at;
            continue;
        }
        // Above U+FFFF the code splits into a pair, so 0x1F600 gives D83D DE00.
        if (code >= 0x10000) {
            AppendUnit(file, char16_t(0xD800 + ((code - 0x10000) >> 10)), coding);
            AppendUnit(file, char16_t(0xDC00 + ((code - 0x10000) & 0x3FF)), coding);
        } else {
            AppendUnit(file, char16_t(code), coding);
        }
        at += length;
    }
    return file;
}

QByteArray StrayEnd(const QByteArray &file, Coding coding)
{
    return coding != Coding::Bytes && file.size() % 2 != 0 ? file.last(1) : QByteArray();
}

QByteArray ValueBytes(const QByteArray &value, Coding coding)
{
    if (coding == Coding::Bytes)
        return value;
    QByteArray bytes;
    for (qsizetype at = 0; at < value.size();) {
        qsizetype length = 0;
        const char32_t code = CodeAt(value, at, &length);
        // Only 0xDC80..0xDCFF stand for raw bytes, since a byte below 0x80 is always a character
        // of its own; all other text is copied unchanged.
        if (length == 3 && code >= 0xDC80 && code <= 0xDCFF) {
            bytes += char(code - 0xDC00);
        } else {
            bytes += value.mid(at, length == 0 ? 1 : length);
        }
        at += length == 0 ? 1 : length;
    }
    return bytes;
}

} // namespace platform::ini
