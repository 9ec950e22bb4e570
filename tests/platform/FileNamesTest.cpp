// File names keep the bytes they came as, UTF-8 or not.
#include "platform/FileNames.h"

#include <QByteArray>
#include <QString>
#include <QUrl>
#include <gtest/gtest.h>

using platform::FileNameBytes;
using platform::FileNameFromBytes;

TEST(FileNames, EveryNameGoesBackToTheSystemAsTheBytesItCameAs)
{
    const QByteArray names[] = {
        "plain.dth",
        "M\xC3\xBC" "ller \xE2\x82\xAC \xF0\x9F\x99\x82.dth", // UTF-8 of two and three bytes and a pair
        "\xFF\xFE\x80.dth",                                   // no UTF-8 at all
        "a\xC3.dth",                                          // a sequence cut short
        "\xC0\xAF.dth",                                       // an overlong '/'
        "\xED\xA0\x80.dth",                                   // a surrogate written as UTF-8
        "\xF4\x90\x80\x80.dth",                               // past U+10FFFF
        "\xC3\xA9\xFF\xC3\xA9",                               // valid, stray, valid
        "",
    };
    for (const QByteArray &bytes : names) {
        SCOPED_TRACE(bytes.toHex().toStdString());
        EXPECT_EQ(FileNameBytes(FileNameFromBytes(bytes)), bytes);
    }
}

TEST(FileNames, UtfEightIsReadAsTextAndOtherBytesAreKeptApart)
{
    EXPECT_EQ(FileNameFromBytes("M\xC3\xBCller.dth"), QStringLiteral("M\u00FCller.dth"));
    const QString kept = FileNameFromBytes("\xFF" "a");
    ASSERT_EQ(kept.size(), 2);
    EXPECT_EQ(kept[0].unicode(), 0xDCFF);
    EXPECT_EQ(kept[1], QLatin1Char('a'));
    // Text typed by the user goes to the system as UTF-8.
    EXPECT_EQ(FileNameBytes(QStringLiteral("M\u00FCller.dth")), QByteArray("M\xC3\xBCller.dth"));
}

// A name's parts are taken from its text, every kept byte with them, as
// QFileInfo takes them from a name it can decode.
TEST(FileNames, APartOfANameKeepsItsBytes)
{
    const QString folder = FileNameFromBytes("/d/lat\xE9 gui");
    const QString name = folder + FileNameFromBytes("/H\xE9.tar.dth");
    EXPECT_EQ(FileNameBytes(platform::FolderOf(name)), QByteArray("/d/lat\xE9 gui"));
    EXPECT_EQ(FileNameBytes(platform::LastPartOf(name)), QByteArray("H\xE9.tar.dth"));
    EXPECT_EQ(FileNameBytes(platform::StemOf(name)), QByteArray("H\xE9.tar"));
    EXPECT_EQ(platform::SuffixOf(name), QStringLiteral("dth"));
    const struct {
        const char *name, *folder, *last, *stem, *suffix;
    } cases[] = {
        {"A1.dth", ".", "A1.dth", "A1", "dth"},
        {"/A1.dth", "/", "A1.dth", "A1", "dth"},
        {"/x.y/A1", "/x.y", "A1", "A1", ""},
        {"/x/", "/x", "", "", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString text = QString::fromLatin1(c.name);
        EXPECT_EQ(platform::FolderOf(text), QString::fromLatin1(c.folder));
        EXPECT_EQ(platform::LastPartOf(text), QString::fromLatin1(c.last));
        EXPECT_EQ(platform::StemOf(text), QString::fromLatin1(c.stem));
        EXPECT_EQ(platform::SuffixOf(text), QString::fromLatin1(c.suffix));
    }
}

// A file dropped from a folder named in no UTF-8 comes as a URL whose
// escapes hold the bytes; the name keeps them.
TEST(FileNames, ADroppedFilesUrlGivesItsBytes)
{
    const QUrl url(QStringLiteral("file:///d/lat%E9%20gui/A1.dth"));
    EXPECT_EQ(FileNameBytes(platform::FileNameFromUrl(url)), QByteArray("/d/lat\xE9 gui/A1.dth"));
    EXPECT_EQ(platform::FileNameFromUrl(QUrl::fromLocalFile(QStringLiteral("/d/M\u00FCller/A1.dth"))),
              QStringLiteral("/d/M\u00FCller/A1.dth"));
}
