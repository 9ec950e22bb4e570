// Names as lines of a list: as they read, look-alikes told apart, every
// line leading back to its name.
#include "platform/FileNames.h"
#include "platform/NameLines.h"

#include <gtest/gtest.h>

namespace {

using platform::FileNameFromBytes;

TEST(NameLines, LookAlikesAreToldApartAndEveryEscapedLineLeadsBackToItsName)
{
    struct Case {
        const char *name;
        QByteArrayList folder; // the names of one folder, as bytes
        QStringList lines;     // their lines
    };
    const Case cases[] = {
        {"alone, each reads as it is", {"lat\xe9 gui", "caf\xc3\xa9", "tr "}, {"lat\\xE9 gui", "café", "tr "}},
        {"UTF-8 and a byte that is none", {"lat\xc3\xa9", "lat\xe9"}, {"laté", "lat\\xE9"}},
        {"an accent composed two ways", {"caf\xc3\xa9", "cafe\xcc\x81"}, {"café", "cafe\\u0301"}},
        {"a blank at the end", {"tr", "tr "}, {"tr", "tr\\x20"}},
        {"a no-break space", {"a b", "a\xc2\xa0" "b"}, {"a b", "a\\u00A0b"}},
        {"a line feed, and its escape typed", {"lf\n", "lf\\n"}, {"lf\\n", "lf\\\\n"}},
        {"a line feed alone", {"a\nb\r"}, {"a\\nb\\r"}},
        {"an escape typed, alone", {"C:\\data"}, {"C:\\data"}},
        {"a backslash, and its escape typed", {"a\\b", "a\\\\b"}, {"a\\b", "a\\\\\\\\b"}},
        {"an escape of a byte typed", {"lat\\xE9", "lat\xe9"}, {"lat\\\\xE9", "lat\\xE9"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList names;
        for (const QByteArray &bytes : c.folder)
            names << FileNameFromBytes(bytes);
        const QStringList lines = platform::NameLines(names);
        EXPECT_EQ(lines, c.lines);
        for (qsizetype i = 0; i < names.size(); ++i) {
            // The distinct form always leads back; a line with an escape too.
            EXPECT_EQ(platform::FileNameOfEscaped(platform::DistinctFileName(names[i])).value_or(names[i]), names[i]);
            const std::optional<QString> back = platform::FileNameOfEscaped(lines[i]);
            if (back && lines[i] != names[i]) {
                EXPECT_EQ(*back, names[i]) << lines[i].toStdString();
            }
        }
    }
    // A backslash that begins no escape stands for itself; an escape of a
    // NUL, a separator (which no part of a name holds) or of no character
    // spells no name.
    for (const char *text : {"a\\", "a\\x4", "a\\xZZ", "a\\q"})
        EXPECT_EQ(platform::FileNameOfEscaped(QString::fromUtf8(text)), QString::fromUtf8(text)) << text;
    for (const char *text : {"a\\uD800", "a\\U00110000", "a\\x00zzz", "x\\x2F..", "x\\u002F..", "a\\U00000000"})
        EXPECT_FALSE(platform::FileNameOfEscaped(QString::fromUtf8(text)).has_value()) << text;
}

// A name reads one way wherever a person reads it, the way that leads back
// to its bytes: a byte that is no UTF-8 as its escape, never the character
// another name has ("laté") nor "?" or U+FFFD.
TEST(NameLines, ANameReadsOneWayEverywhere)
{
    const QString name = FileNameFromBytes("/data/lat\xe9 gui/A1.dth");
    EXPECT_EQ(platform::ShownFileName(name), QStringLiteral("/data/lat\\xE9 gui/A1.dth"));
    EXPECT_EQ(platform::ShownText(QStringLiteral("Could not open ") + name + QLatin1Char('.')),
              QStringLiteral("Could not open /data/lat\\xE9 gui/A1.dth."));
    EXPECT_EQ(platform::ShownText(QStringLiteral("laté \U0001F600")), QStringLiteral("laté \U0001F600"));
    // Names with backslashes: one doubled where it would otherwise read as
    // an escape, so that no two names read alike; in a text (a message, a
    // log line) as on their own; each read back to its bytes.
    const struct {
        QByteArray name;
        const char *shown;
    } cases[] = {
        {"/data/lat\xe9", "/data/lat\\xE9"},
        {"/data/lat\\xE9", "/data/lat\\\\xE9"},
        {"/data/a\\b\xe9", "/data/a\\b\\xE9"},
        {"/data/a\\\xe9", "/data/a\\\\\\xE9"},
        {"C:\\data", "C:\\data"},
        {"a\\\\b", "a\\\\\\\\b"},
        {"lf\\n", "lf\\\\n"},
        {"x\\u00e9 x\\x4", "x\\\\u00e9 x\\x4"},
        {"end\\", "end\\"},
    };
    for (const auto &c : cases) {
        const QString caseName = FileNameFromBytes(c.name);
        const QString shown = QString::fromUtf8(c.shown);
        EXPECT_EQ(platform::ShownFileName(caseName), shown) << c.shown;
        EXPECT_EQ(platform::ShownText(QStringLiteral("Could not open ") + caseName + QLatin1Char('.')),
                  QStringLiteral("Could not open ") + shown + QLatin1Char('.'));
        EXPECT_EQ(platform::FileNameBytes(platform::FileNameOfEscaped(shown).value_or(shown)), c.name) << c.shown;
    }
}

} // namespace
