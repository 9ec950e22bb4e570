#pragma once
// The text of an ini file as the settings store reads and changes it, byte by
// byte: a change touches only the line of the value it sets or removes (or
// adds one line to its section, or the section at the end); every other byte
// (comments, blank lines, lines that are no setting, spacing, order, line
// ends, what other programs or the user wrote) stays as it was.
//
// Lines end with LF, CR LF or CR CR LF (a file's own line end, as its first
// line has it, is used for new lines; LF in a new file). A UTF-8 byte order
// mark before the first line is skipped. A line is, after any blanks (spaces,
// tabs) at its start:
// - a comment when it starts with ';' or '#';
// - a section header when it starts with '[' and holds a ']': the name is
//   what stands between the '[' and the last ']', without blanks around it
//   ("[Sub/Path]" is the section "Sub/Path"); a '[' without a ']' is no header
//   (its line is kept and read as nothing, and the values after it stay in
//   the section before it);
// - a setting when it holds a '=': the name is what stands before the first
//   '=', the value what stands after it up to the line end, each without the
//   blanks and CRs around it, as Windows ini readers read them; a value in
//   one pair of matching double or single quotes reads without them. Nothing
//   else is taken off or read otherwise: a backslash is a backslash, a ';'
//   inside a value is part of it;
// - otherwise nothing, and kept as it is.
// Values before the first header are in the section "". Names of sections and
// values match ignoring letter case (each name taken as UTF-8, or as
// Windows-1252 where it is no UTF-8): "[units]" holds the section "Units".
// Where a section or a value stands twice, the first one is read and changed.
#include <QByteArray>
#include <QByteArrayView>
#include <optional>

namespace platform::ini {

// The value of `name` in `section`, read as above.
std::optional<QByteArray> Value(const QByteArray &text, QByteArrayView section, QByteArrayView name);

// Whether the file has a header for `section` (never for "").
bool HasSection(const QByteArray &text, QByteArrayView section);

// Whether a write can store this section or value name, or this value, so
// that it reads back the same (a value in quotes where it needs them) and
// starts no other line: no line break or
// NUL in any; no ']' in a section name, no '=' in a value name, which must
// not be empty or start with '[', ';' or '#'; no blanks around either name.
bool IsSectionName(QByteArrayView section);
bool IsValueName(QByteArrayView name);
bool IsValue(QByteArrayView value);

// `text` with `name` in `section` set to `value`: `text` as it is when the
// value reads so already; else the value in its line replaced (the name as it
// is spelt there, the blanks around the value and the line end kept), or a new line
// "name=value" after the last setting of the section (right after its header
// when it has none), or the section added at the end with the value. A value
// that would read back otherwise (blanks at either end, or quotes around it)
// is written in double quotes. Names and value must pass the checks above.
QByteArray WithValue(const QByteArray &text, QByteArrayView section, QByteArrayView name, QByteArrayView value);

// `text` with the changes another copy of the file made from `before` to
// `after`: each setting of `after` that `before` lacks or holds otherwise,
// set as `after` writes it (its value as it stands there, quotes and all);
// each setting of `before` that `after` lacks, taken out. What `text` holds
// besides stays as it is.
QByteArray WithChanges(const QByteArray &text, const QByteArray &before, const QByteArray &after);

// `text` without the lines of `name` in `section`.
QByteArray WithoutValue(const QByteArray &text, QByteArrayView section, QByteArrayView name);

// `text` without `section`: each of its headers and the lines after it up to
// its last setting (comments and blank lines at its end, which may belong to
// what follows, are kept).
QByteArray WithoutSection(const QByteArray &text, QByteArrayView section);

} // namespace platform::ini
