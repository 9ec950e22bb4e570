// The echo of the serial link into real text widgets.
#include "lib/common/fSerial.h"
#include "lib/common/ui/AppendText.h"
#include "lib/common/ui/fSerialEcho.h"

#include <QPlainTextEdit>
#include <QTextEdit>
#include <gtest/gtest.h>

namespace {

// Control bytes become their Unicode Control Pictures (U+2400 plus the code, so ESC 0x1B becomes
// U+241B), CR and LF stay as they are, the text ends at the first NUL, and the rest is decoded as
// UTF-8.
TEST(SerialEcho, ControlCharactersBecomePicturesButLineEndsStay)
{
    EXPECT_EQ(EchoText("\x1b\r\n"), QString(QChar(0x241B)) + "\r\n");
    EXPECT_EQ(EchoText("a\tb\x01"), QString("a") + QChar(0x2409) + "b" + QChar(0x2401));
    EXPECT_EQ(EchoText("cut\0after"), QStringLiteral("cut"));
    EXPECT_EQ(EchoText("\xc3\xa9"), QStringLiteral("\u00e9"));
    EXPECT_FALSE(EchoText("\xff\xfe").isEmpty()); // invalid UTF-8 is still shown
}

// A limit of 0 keeps everything; a positive limit keeps only the last characters. Here "one␛two"
// plus "XYZ" is 10 characters and a limit of 6 leaves "twoXYZ", with the cursor moved to the end.
TEST(SerialEcho, MemoAndRichEditAppendAtTheEndWithinTheirLimit)
{
    QPlainTextEdit memo;
    EchoToMemo(&memo, "one\x1b", 0);
    AppendMemo(&memo, QString(), 0);
    AppendMemo(&memo, QStringLiteral("two"), 0);
    EXPECT_EQ(memo.toPlainText(), QString("one") + QChar(0x241B) + "two");
    AppendMemo(&memo, QStringLiteral("XYZ"), 6);
    EXPECT_EQ(memo.toPlainText(), QStringLiteral("twoXYZ"));
    EXPECT_EQ(memo.textCursor().position(), 6);

    QTextEdit rich;
    AppendRich(&rich, QStringLiteral("sent"), 0, Qt::red, false);
    EchoToRich(&rich, "got", 0, Qt::darkGreen, false);
    EXPECT_EQ(rich.toPlainText(), QStringLiteral("sentgot"));
    QTextCursor cursor(rich.document());
    // A cursor's charFormat is that of the character before it, so position 1 tests "sent" and
    // position 6 tests "got".
    cursor.setPosition(1);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(Qt::red));
    cursor.setPosition(6);
    EXPECT_EQ(cursor.charFormat().foreground().color(), QColor(Qt::darkGreen));
    // "sentgot01" has 9 characters; a limit of 5 keeps the last 5, "got01".
    AppendRich(&rich, QStringLiteral("01"), 5, Qt::red, true);
    EXPECT_EQ(rich.toPlainText(), QStringLiteral("got01"));
    AppendRich(&rich, QStringLiteral("0123456789"), 4, Qt::red, true);
    EXPECT_EQ(rich.toPlainText(), QStringLiteral("0123456789")); // longer than the limit: kept whole
}

} // namespace
