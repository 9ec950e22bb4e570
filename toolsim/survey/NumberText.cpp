/*
 * Writes doubles in fixed or scientific notation through std::to_chars, then finish adds an
 * optional '+' and left-pads with spaces to the width. ParseNumber reads the text back with
 * std::from_chars, which does not accept a leading '+'.
 */
#include "toolsim/survey/NumberText.h"

#include <charconv>
#include <cmath>

namespace toolsim {

namespace {

QByteArray finish(const char *begin, const char *end, int width, bool plus, double value)
{
    QByteArray out;
    // A '+' goes on zero and positives but not on -0.0, through signbit.
    if (plus && !(value < 0) && !std::signbit(value))
        out.append('+');
    out.append(begin, int(end - begin));
    if (out.size() < width)
        out.prepend(QByteArray(width - out.size(), ' '));
    return out;
}

} // namespace

QByteArray FixedText(double value, int precision, int width, bool plus)
{
    char text[400];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, precision);
    return finish(text, r.ptr, width, plus, value);
}

QByteArray ScientificText(double value, int precision, int width, bool plus)
{
    char text[64];
    const auto r = std::to_chars(text, text + sizeof text, value, std::chars_format::scientific, precision);
    return finish(text, r.ptr, width, plus, value);
}

double ParseNumber(const QByteArray &text)
{
    QByteArray t = text.trimmed();
    if (t.startsWith('+'))
        t.remove(0, 1);
    double value = 0;
    // On a parse failure from_chars leaves value untouched, so 0 is returned.
    std::from_chars(t.constData(), t.constData() + t.size(), value);
    return value;
}

QByteArray HexText(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

} // namespace toolsim
