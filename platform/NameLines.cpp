#include "platform/NameLines.h"

#include "platform/FileNames.h"

#include <QDir>
#include <QHash>

namespace platform {

QString WithHomeFolder(const QString &typed)
{
    if (typed == QLatin1String("~"))
        return HomeFolder();
    if (typed.startsWith(QLatin1String("~/")))
        return HomeFolder() + typed.mid(1);
    return typed;
}

namespace {

// The byte kept at `at` in `name` (a byte of the name that is no UTF-8:
// FileNames.h), or -1 where `name` holds a character of text.
int KeptByteAt(const QString &name, qsizetype at)
{
    if (!name[at].isLowSurrogate() || (at > 0 && name[at - 1].isHighSurrogate()))
        return -1;
    const QByteArray bytes = FileNameBytes(QString(name[at]));
    const int byte = bytes.size() == 1 ? static_cast<unsigned char>(bytes[0]) : -1;
    return byte >= 0x80 ? byte : -1;
}

// The character that keeps `byte` (0x80 to 0xFF) in a name.
QString KeptByte(unsigned char byte) { return FileNameFromBytes(QByteArray(1, char(byte))); }

// A character that breaks a line or shows nothing of its own: ASCII and C1
// controls, the line and paragraph separators.
bool BreaksOrHides(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

// A character that shows nothing, or shows as another does: an accent on its
// own, a format character (a zero-width space), a blank other than the space.
bool LooksLikeAnother(char32_t c)
{
    switch (QChar::category(c)) {
    case QChar::Mark_NonSpacing:
    case QChar::Mark_SpacingCombining:
    case QChar::Mark_Enclosing:
    case QChar::Other_Format:
    case QChar::Separator_Space:
        return c != U' ';
    default:
        return false;
    }
}

QString Hex(unsigned value, int digits)
{
    return QStringLiteral("%1").arg(value, digits, 16, QLatin1Char('0')).toUpper();
}

// The escape of the character `c` (a code point, not a kept byte).
QString Escaped(char32_t c)
{
    switch (c) {
    case U'\n':
        return QStringLiteral("\\n");
    case U'\r':
        return QStringLiteral("\\r");
    case U'\t':
        return QStringLiteral("\\t");
    case U'\\':
        return QStringLiteral("\\\\");
    default:
        break;
    }
    if (c < 0x80)
        return QStringLiteral("\\x") + Hex(c, 2);
    return c > 0xFFFF ? QStringLiteral("\\U") + Hex(c, 8) : QStringLiteral("\\u") + Hex(c, 4);
}

// Calls `visit(c, keptByte, first, last)` for every character of `name`: a
// code point (a pair of surrogates as one), or a kept byte (`keptByte` >= 0).
template <typename Visit>
void ForEachCharacter(const QString &name, Visit visit)
{
    for (qsizetype at = 0; at < name.size();) {
        const int byte = KeptByteAt(name, at);
        qsizetype length = 1;
        char32_t c = name[at].unicode();
        if (byte < 0 && name[at].isHighSurrogate() && at + 1 < name.size() && name[at + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(name[at], name[at + 1]);
            length = 2;
        }
        visit(c, byte, at == 0, at + length == name.size());
        at += length;
    }
}

QString FromCode(char32_t c) { return QString::fromUcs4(&c, 1); }

// What two names that look alike have in common: the readable form with its
// letters composed one way, without characters that show nothing, and
// without blanks at its ends.
QString Look(const QString &name)
{
    QString look;
    for (const QChar c : ReadableFileName(name).normalized(QString::NormalizationForm_C)) {
        if (c.category() == QChar::Other_Format)
            continue;
        look += c.category() == QChar::Separator_Space ? QChar(u' ') : c;
    }
    return look.trimmed();
}

} // namespace

namespace {

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

// Whether `text` at `at` would read as an escape after a backslash: an
// escape's letter ("n", "r", "t"; "x", "u", "U" with all their digits), or
// what is shown escaped itself (a kept byte; with `controls`, a character
// that breaks a line).
bool ReadsAsEscape(const QString &text, qsizetype at, bool controls)
{
    if (at >= text.size())
        return false;
    if (KeptByteAt(text, at) >= 0 || (controls && BreaksOrHides(text[at].unicode())))
        return true;
    const QChar letter = text[at];
    if (letter == u'n' || letter == u'r' || letter == u't')
        return true;
    const int digits = letter == u'x' ? 2 : letter == u'u' ? 4 : letter == u'U' ? 8 : 0;
    if (digits == 0 || at + digits >= text.size())
        return false;
    for (int i = 1; i <= digits; ++i)
        if (!IsHexDigit(text[at + i]))
            return false;
    return true;
}

// `text` in the one spelling that leads back to it: each kept byte as its
// escape ("\xE9"), with `controls` each character that breaks a line too
// ("\n"), and the backslashes of a run doubled where they would otherwise
// read as an escape (a run of more than one, one before what reads as an
// escape); any other backslash stands as it is ("C:\data").
QString Spelt(const QString &text, bool controls)
{
    QString spelt;
    spelt.reserve(text.size());
    for (qsizetype at = 0; at < text.size();) {
        if (text[at] == u'\\') {
            qsizetype run = 0;
            while (at + run < text.size() && text[at + run] == u'\\')
                ++run;
            const bool doubled = run > 1 || ReadsAsEscape(text, at + run, controls);
            spelt += QString(doubled ? 2 * run : run, QLatin1Char('\\'));
            at += run;
            continue;
        }
        const int byte = KeptByteAt(text, at);
        if (byte >= 0) {
            spelt += QStringLiteral("\\x") + Hex(static_cast<unsigned>(byte), 2);
            ++at;
            continue;
        }
        qsizetype length = 1;
        char32_t c = text[at].unicode();
        if (text[at].isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[at], text[at + 1]);
            length = 2;
        }
        spelt += controls && BreaksOrHides(c) ? Escaped(c) : text.mid(at, length);
        at += length;
    }
    return spelt;
}

} // namespace

QString ReadableFileName(const QString &name) { return Spelt(name, true); }

QString ShownText(const QString &text) { return Spelt(text, false); }

QString ShownFileName(const QString &name)
{
    QStringList parts = name.split(QLatin1Char('/'));
    for (QString &part : parts)
        part = ReadableFileName(part);
    return parts.join(QLatin1Char('/'));
}

QString DistinctFileName(const QString &name)
{
    QString distinct;
    ForEachCharacter(name, [&](char32_t c, int byte, bool first, bool last) {
        if (byte >= 0)
            distinct += QStringLiteral("\\x") + Hex(static_cast<unsigned>(byte), 2);
        else if (c == U'\\' || BreaksOrHides(c) || LooksLikeAnother(c) || (c == U' ' && (first || last)))
            distinct += Escaped(c);
        else
            distinct += FromCode(c);
    });
    return distinct;
}

std::optional<QString> FileNameOfEscaped(const QString &text)
{
    if (!text.contains(QLatin1Char('\\')))
        return std::nullopt;
    QString name;
    for (qsizetype at = 0; at < text.size(); ++at) {
        if (text[at] != QLatin1Char('\\')) {
            name += text[at];
            continue;
        }
        const QChar kind = at + 1 < text.size() ? text[at + 1] : QChar();
        const int digits = kind == u'x' ? 2 : kind == u'u' ? 4 : kind == u'U' ? 8 : 0;
        bool whole = digits > 0 && at + 1 + digits < text.size();
        char32_t value = 0;
        for (int i = 2; whole && i <= digits + 1; ++i) {
            whole = IsHexDigit(text[at + i]);
            value = value * 16 + char32_t(QStringLiteral("0123456789ABCDEF").indexOf(text[at + i].toUpper()));
        }
        if (whole) {
            // No part of a name holds a NUL or a separator, nor a character
            // that is none.
            if (value == 0 || value == U'/' || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
                return std::nullopt;
            name += digits == 2 && value >= 0x80 ? KeptByte(static_cast<unsigned char>(value)) : FromCode(value);
            at += 1 + digits;
        } else if (kind == u'\\' || kind == u'n' || kind == u'r' || kind == u't') {
            name += kind == u'n' ? QChar(u'\n') : kind == u'r' ? QChar(u'\r') : kind == u't' ? QChar(u'\t') : kind;
            ++at;
        } else {
            // A backslash that begins no escape stands for itself.
            name += QLatin1Char('\\');
        }
    }
    return name;
}

QStringList NameLines(const QStringList &names)
{
    QHash<QString, int> looks;
    for (const QString &name : names)
        ++looks[Look(name)];
    QStringList lines;
    std::vector<bool> distinct(names.size());
    for (qsizetype i = 0; i < names.size(); ++i) {
        distinct[i] = looks.value(Look(names[i])) > 1;
        lines << (distinct[i] ? DistinctFileName(names[i]) : ReadableFileName(names[i]));
    }
    // A readable line may still read as another's line ("a\n" as a line
    // feed's escape and as typed): both take their distinct forms, which no
    // two names share.
    for (bool changed = true; changed;) {
        changed = false;
        QHash<QString, int> count;
        for (const QString &line : lines)
            ++count[line];
        for (qsizetype i = 0; i < names.size(); ++i) {
            if (!distinct[i] && count.value(lines[i]) > 1) {
                distinct[i] = true;
                lines[i] = DistinctFileName(names[i]);
                changed = true;
            }
        }
    }
    return lines;
}

QStringList ListedNamesIn(const QString &folder, bool withFiles)
{
    QStringList names = FolderNamesIn(folder);
    if (withFiles)
        names << FileNamesIn(folder);
    return names;
}

namespace {

QString Joined(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// The lines the list of `folder` shows `names` by.
QStringList LinesOf(const QString &folder, const QStringList &names)
{
    const QStringList listed = ListedNamesIn(folder, true);
    const QStringList lines = NameLines(listed);
    QStringList of;
    for (const QString &name : names) {
        const qsizetype at = listed.indexOf(name);
        of << (at >= 0 ? lines[at] : DistinctFileName(name));
    }
    return of;
}

// The name in `folder` that `part` (a part of a typed name) names; nothing
// when it reads as more than one, whose lines go to `candidates`.
std::optional<QString> NameOfPart(const QString &folder, const QString &part, QStringList *candidates)
{
    const std::optional<QString> spelt = FileNameOfEscaped(part);
    const bool speltTaken = spelt && NameTaken(Joined(folder, *spelt));
    const bool textTaken = NameTaken(Joined(folder, part));
    if (speltTaken && textTaken && *spelt != part) {
        // The very line the list shows one of them by is that one ("lat\xE9"
        // is the line of the byte 0xE9's folder; the folder named by those
        // characters reads "lat\\xE9"); any other text is asked about.
        const QStringList lines = LinesOf(folder, {*spelt, part});
        if (lines[0] == part && lines[1] != part)
            return spelt;
        if (lines[1] == part && lines[0] != part)
            return part;
        if (candidates)
            *candidates = lines;
        return std::nullopt;
    }
    if (speltTaken)
        return spelt;
    if (textTaken)
        return part;
    const QStringList names = ListedNamesIn(folder, true);
    const QStringList lines = NameLines(names);
    QStringList found;
    for (qsizetype i = 0; i < names.size(); ++i)
        if (lines[i] == part || ReadableFileName(names[i]) == part)
            found << names[i];
    if (found.size() > 1) {
        if (candidates)
            *candidates = LinesOf(folder, found);
        return std::nullopt;
    }
    return found.size() == 1 ? found.front() : spelt.value_or(part);
}

} // namespace

QString NameText(const QString &name)
{
    QString text;
    QString parent = QStringLiteral("/");
    for (const QString &part : name.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        // As its parent's list shows it, where that leads back to it.
        QString shown = NameTaken(Joined(parent, part)) ? LinesOf(parent, {part}).front() : ReadableFileName(part);
        if (NameOfPart(parent, shown, nullptr) != part)
            shown = DistinctFileName(part);
        text += QLatin1Char('/') + shown;
        parent = Joined(parent, part);
    }
    return text.isEmpty() ? QStringLiteral("/") : text;
}

std::optional<QString> NameOfText(const QString &text, const QString &folder, QStringList *candidates)
{
    const QString typed = WithHomeFolder(text);
    if (typed.isEmpty())
        return folder;
    QString name = typed.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : folder;
    for (const QString &part : typed.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            name = QDir::cleanPath(name + QStringLiteral("/.."));
            continue;
        }
        const std::optional<QString> found = NameOfPart(name, part, candidates);
        if (!found)
            return std::nullopt;
        name = Joined(name, *found);
    }
    return name;
}

namespace {

// `name` without the current folder `current` in front, when it lies in it
// and `relative` asks for that.
QString Within(const QString &name, const QString &current, bool relative)
{
    const QString prefix = current.endsWith(QLatin1Char('/')) ? current : current + QLatin1Char('/');
    return relative && name.startsWith(prefix) && name.size() > prefix.size() ? name.mid(prefix.size()) : name;
}

bool IsRelative(const QString &text)
{
    return !text.startsWith(QLatin1Char('/')) && text != QLatin1String("~") && !text.startsWith(QLatin1String("~/"));
}

} // namespace

QString FieldText(const QString &name)
{
    if (name.isEmpty())
        return name;
    const bool relative = IsRelative(name);
    const QString current = CurrentFolder();
    QString text = NameText(relative ? Joined(current, name) : name);
    if (relative)
        text = Within(text, NameText(current), true);
    if (name.endsWith(QLatin1Char('/')) && !text.endsWith(QLatin1Char('/')))
        text += QLatin1Char('/');
    return text;
}

QString NameOfFieldText(const QString &text)
{
    if (text.isEmpty())
        return text;
    const QString current = CurrentFolder();
    QString name = Within(NameOfText(text, current).value_or(text), current, IsRelative(text));
    if (text.endsWith(QLatin1Char('/')) && !name.endsWith(QLatin1Char('/')))
        name += QLatin1Char('/');
    return name;
}

} // namespace platform
