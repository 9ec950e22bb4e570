#include "platform/IniText.h"

#include "platform/Cp1252.h"

#include <QString>
#include <QStringDecoder>
#include <vector>

namespace platform::ini {
namespace {

enum class Kind { Blank, Comment, Header, Setting, Other };

struct Line {
    qsizetype start = 0;      // its first byte
    qsizetype end = 0;        // where its line end (CR LF or LF) starts
    qsizetype next = 0;       // the first byte of the next line
    bool ended = false;       // by a line feed (the last line may not be)
    Kind kind = Kind::Other;
    QByteArrayView name;      // of the section (header) or the value (setting)
    qsizetype valueStart = 0; // of a setting: its value's first byte, after the '=' and the blanks after it
    qsizetype valueEnd = 0;   // of a setting: after its value's last byte, before the blanks after it
};

bool IsBlank(char c) { return c == ' ' || c == '\t'; }
// What stands around a name or a value without being part of it.
bool IsPadding(char c) { return IsBlank(c) || c == '\r'; }

QByteArrayView Trimmed(QByteArrayView text)
{
    while (!text.isEmpty() && IsPadding(text.front()))
        text = text.sliced(1);
    while (!text.isEmpty() && IsPadding(text.back()))
        text.chop(1);
    return text;
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

// Whether `value` stands in one pair of matching quotes.
bool IsQuoted(QByteArrayView value)
{
    return value.size() >= 2 && IsQuote(value.front()) && value.back() == value.front();
}

qsizetype FirstLineStart(const QByteArray &text) { return text.startsWith("\xEF\xBB\xBF") ? 3 : 0; }

std::vector<Line> Lines(const QByteArray &text)
{
    std::vector<Line> lines;
    for (qsizetype at = FirstLineStart(text); at < text.size();) {
        Line line;
        line.start = at;
        const qsizetype feed = text.indexOf('\n', at);
        line.end = feed < 0 ? text.size() : feed;
        line.next = feed < 0 ? text.size() : feed + 1;
        line.ended = feed >= 0;
        // CR LF, and CR CR LF as some editors leave it.
        while (line.end > at && text[line.end - 1] == '\r')
            --line.end;
        const QByteArrayView content(text.constData() + at, line.end - at);
        qsizetype lead = 0;
        while (lead < content.size() && IsBlank(content[lead]))
            ++lead;
        const QByteArrayView rest = content.sliced(lead);
        const qsizetype close = rest.lastIndexOf(']');
        const qsizetype equals = rest.indexOf('=');
        if (rest.isEmpty()) {
            line.kind = Kind::Blank;
        } else if (rest.front() == ';' || rest.front() == '#') {
            line.kind = Kind::Comment;
        } else if (rest.front() == '[' && close > 0) {
            line.kind = Kind::Header;
            line.name = Trimmed(rest.sliced(1, close - 1));
        } else if (equals >= 0) {
            line.kind = Kind::Setting;
            line.name = Trimmed(rest.first(equals));
            line.valueStart = at + lead + equals + 1;
            line.valueEnd = line.end;
            while (line.valueStart < line.valueEnd && IsPadding(text[line.valueStart]))
                ++line.valueStart;
            while (line.valueEnd > line.valueStart && IsPadding(text[line.valueEnd - 1]))
                --line.valueEnd;
        }
        lines.push_back(line);
        at = line.next;
    }
    return lines;
}

// A name as text: UTF-8, or Windows-1252 where it is not.
QString NameText(QByteArrayView name)
{
    QStringDecoder utf8(QStringDecoder::Utf8);
    const QString text = utf8(name);
    return utf8.hasError() ? FromCp1252(name.toByteArray()) : text;
}

// Whether two section or value names are the same, letter case aside.
bool SameName(QByteArrayView a, QByteArrayView b)
{
    return a == b || NameText(a).compare(NameText(b), Qt::CaseInsensitive) == 0;
}

// Calls `visit(line, inSection)` for every line, in order.
template <typename Visit>
void ForEachLine(const std::vector<Line> &lines, QByteArrayView section, Visit visit)
{
    bool inSection = section.isEmpty();
    for (const Line &line : lines) {
        if (line.kind == Kind::Header)
            inSection = SameName(line.name, section);
        visit(line, inSection);
    }
}

QByteArray LineEnd(const QByteArray &text)
{
    const qsizetype feed = text.indexOf('\n');
    return feed > 0 && text[feed - 1] == '\r' ? QByteArray("\r\n") : QByteArray("\n");
}

bool HasNoneOf(QByteArrayView text, const char *bytes)
{
    for (const char c : text)
        for (const char *b = bytes; *b; ++b)
            if (c == *b)
                return false;
    return !text.contains('\0');
}

bool NotPadded(QByteArrayView name) { return name.isEmpty() || (!IsBlank(name.front()) && !IsBlank(name.back())); }

QByteArray WithoutRanges(QByteArray text, const std::vector<std::pair<qsizetype, qsizetype>> &ranges)
{
    for (auto range = ranges.rbegin(); range != ranges.rend(); ++range)
        text.remove(range->first, range->second - range->first);
    return text;
}

// The value of the setting `line` as it reads.
QByteArray ValueOf(const QByteArray &text, const Line &line)
{
    const QByteArrayView written(text.constData() + line.valueStart, line.valueEnd - line.valueStart);
    return (IsQuoted(written) ? written.sliced(1, written.size() - 2) : written).toByteArray();
}

} // namespace

std::optional<QByteArray> Value(const QByteArray &text, QByteArrayView section, QByteArrayView name)
{
    std::optional<QByteArray> value;
    ForEachLine(Lines(text), section, [&](const Line &line, bool inSection) {
        if (!value && inSection && line.kind == Kind::Setting && SameName(line.name, name))
            value = ValueOf(text, line);
    });
    return value;
}

bool HasSection(const QByteArray &text, QByteArrayView section)
{
    bool found = false;
    ForEachLine(Lines(text), section, [&](const Line &line, bool inSection) {
        found = found || (line.kind == Kind::Header && inSection);
    });
    return found && !section.isEmpty();
}

bool IsSectionName(QByteArrayView section) { return HasNoneOf(section, "\r\n]") && NotPadded(section); }

bool IsValueName(QByteArrayView name)
{
    return !name.isEmpty() && HasNoneOf(name, "\r\n=") && NotPadded(name) && name.front() != '['
           && name.front() != ';' && name.front() != '#';
}

bool IsValue(QByteArrayView value) { return HasNoneOf(value, "\r\n"); }

namespace {

// `value` as its line holds it: in double quotes when it would read back
// otherwise (blanks at either end, or quotes around it).
QByteArray WrittenValue(QByteArrayView value)
{
    const bool padded = !value.isEmpty() && (IsPadding(value.front()) || IsPadding(value.back()));
    return padded || IsQuoted(value) ? '"' + value.toByteArray() + '"' : value.toByteArray();
}

// The line of `name` in `section` that stands first, or nullptr; `last` the
// header or last setting of the section (nullptr when it has none).
const Line *Find(const std::vector<Line> &lines, QByteArrayView section, QByteArrayView name, const Line **last)
{
    const Line *found = nullptr;
    *last = nullptr;
    ForEachLine(lines, section, [&](const Line &line, bool inSection) {
        if (!inSection)
            return;
        if (line.kind == Kind::Header)
            *last = &line;
        if (line.kind == Kind::Setting) {
            *last = &line;
            if (!found && SameName(line.name, name))
                found = &line;
        }
    });
    return found;
}

// `text` with `name` in `section` written as `value` stands in its line.
QByteArray WithWritten(const QByteArray &text, QByteArrayView section, QByteArrayView name, const QByteArray &value)
{
    const std::vector<Line> lines = Lines(text);
    const Line *last = nullptr;
    const Line *found = Find(lines, section, name, &last);
    QByteArray result = text;
    if (found)
        return result.replace(found->valueStart, found->valueEnd - found->valueStart, value);
    const QByteArray end = LineEnd(text);
    const QByteArray setting = name.toByteArray() + '=' + value + end;
    if (last) {
        // After the line, which may be the file's last one, without its end.
        const QByteArray before = last->ended ? QByteArray() : end;
        return result.insert(last->next, before + setting);
    }
    if (section.isEmpty())
        return result.insert(FirstLineStart(text), setting);
    if (!lines.empty()) {
        if (!lines.back().ended)
            result += end;
        if (lines.back().kind != Kind::Blank)
            result += end;
    }
    return result + '[' + section.toByteArray() + ']' + end + setting;
}

} // namespace

QByteArray WithValue(const QByteArray &text, QByteArrayView section, QByteArrayView name, QByteArrayView plainValue)
{
    // A value that reads as it is written already keeps its line as it stands.
    const Line *last = nullptr;
    const std::vector<Line> lines = Lines(text);
    const Line *found = Find(lines, section, name, &last);
    if (found && ValueOf(text, *found) == plainValue)
        return text;
    return WithWritten(text, section, name, WrittenValue(plainValue));
}

QByteArray WithoutValue(const QByteArray &text, QByteArrayView section, QByteArrayView name)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    ForEachLine(Lines(text), section, [&](const Line &line, bool inSection) {
        if (inSection && line.kind == Kind::Setting && SameName(line.name, name))
            ranges.emplace_back(line.start, line.next);
    });
    return WithoutRanges(text, ranges);
}

QByteArray WithoutSection(const QByteArray &text, QByteArrayView section)
{
    std::vector<std::pair<qsizetype, qsizetype>> ranges;
    if (section.isEmpty())
        return text;
    ForEachLine(Lines(text), section, [&](const Line &line, bool inSection) {
        if (!inSection)
            return;
        if (line.kind == Kind::Header)
            ranges.emplace_back(line.start, line.next);
        else if (line.kind == Kind::Setting || line.kind == Kind::Other)
            ranges.back().second = line.next;
    });
    return WithoutRanges(text, ranges);
}

namespace {

struct Setting {
    QByteArray section, name, written;
};

// The settings of `text` in order: section, name and value as written.
std::vector<Setting> SettingsOf(const QByteArray &text)
{
    std::vector<Setting> settings;
    QByteArray section;
    for (const Line &line : Lines(text)) {
        if (line.kind == Kind::Header)
            section = line.name.toByteArray();
        else if (line.kind == Kind::Setting)
            settings.push_back({section, line.name.toByteArray(),
                                text.mid(line.valueStart, line.valueEnd - line.valueStart)});
    }
    return settings;
}

const Setting *FindSetting(const std::vector<Setting> &settings, const Setting &wanted)
{
    for (const Setting &setting : settings)
        if (SameName(setting.section, wanted.section) && SameName(setting.name, wanted.name))
            return &setting;
    return nullptr;
}

} // namespace

QByteArray WithChanges(const QByteArray &text, const QByteArray &before, const QByteArray &after)
{
    const std::vector<Setting> was = SettingsOf(before);
    const std::vector<Setting> is = SettingsOf(after);
    QByteArray result = text;
    for (const Setting &setting : is) {
        const Setting *old = FindSetting(was, setting);
        if ((!old || old->written != setting.written) && FindSetting(is, setting) == &setting)
            result = WithWritten(result, setting.section, setting.name, setting.written);
    }
    for (const Setting &setting : was)
        if (!FindSetting(is, setting))
            result = WithoutValue(result, setting.section, setting.name);
    return result;
}

} // namespace platform::ini
