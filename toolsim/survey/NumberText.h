#pragma once
// printf-style number texts written with std::to_chars, so that they are the
// same in every locale: "%+11.8lf" is FixedText(v, 8, 11, true), "%+12.5le"
// is ScientificText(v, 5, 12, true).
#include <QByteArray>

namespace toolsim {

QByteArray FixedText(double value, int precision, int width = 0, bool plus = false);
QByteArray ScientificText(double value, int precision, int width = 0, bool plus = false);
// The value that a reader gets back from the text (for values that must be
// the same in a text file and in a binary record).
double ParseNumber(const QByteArray &text);
// Hexadecimal digits of bytes, upper case, no separators.
QByteArray HexText(const QByteArray &bytes);

} // namespace toolsim
