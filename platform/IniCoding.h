#pragma once
// How a settings file's bytes are held as the text the store reads and
// changes (platform/IniText). A file that starts with a UTF-16 byte order
// mark (little- or big-endian, what Windows editors save as "Unicode") is
// UTF-16, as Windows ini readers take it; any other file is its bytes (UTF-8,
// or 8-bit text an older program wrote). A UTF-16 file of an odd number of
// bytes (a byte added by a tool that knows no UTF-16) is read without its
// last byte, which no text holds, and a write keeps that byte at its end
// (StrayEnd).
//
// A UTF-16 file is held as UTF-8 and written back in UTF-16 of the same byte
// order, its mark included, so every line a write does not touch keeps its
// bytes: a unit of a surrogate pair that stands alone is held as the three
// bytes UTF-8 would give it (ED A0..BF xx), and turns back into the same unit.
// A byte of a value that is no UTF-8 (a file name's own bytes) is written as
// the lone unit U+DC00 + the byte, and reads back as that byte (ValueBytes).
#include <QByteArray>

namespace platform::ini {

enum class Coding { Bytes, Utf16LittleEndian, Utf16BigEndian };

Coding CodingOf(const QByteArray &file);

// The text of `file` as the store reads it.
QByteArray Decoded(const QByteArray &file, Coding coding);

// The file that holds `text` in `coding`.
QByteArray Encoded(const QByteArray &text, Coding coding);

// The byte at the end of a UTF-16 `file` that makes its size odd ("" when
// there is none).
QByteArray StrayEnd(const QByteArray &file, Coding coding);

// A value read from a file in `coding` with the bytes it was written with.
QByteArray ValueBytes(const QByteArray &value, Coding coding);

} // namespace platform::ini
