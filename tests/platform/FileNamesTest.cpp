// File names keep the bytes they came as, UTF-8 or not.
#include "platform/FileNames.h"

#include <QByteArray>
#include <QString>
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
