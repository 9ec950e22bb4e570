#include "LogFixture.h"

#include "platform/Cp1252.h"
#include "platform/FileNames.h"
#include "platform/MessageService.h"
#include "platform/ScriptedMessageService.h"

#include <QDir>
#include <QLocale>
#include <QRegularExpression>

TEST_F(LogFixture, LineHasTimeVersionSourceAndLine)
{
    // The last argument is the size cap; 0 never trims, and the call returns 0 when the line was
    // handled.
    ASSERT_EQ(LogToFile(QStringLiteral("hello"), QStringLiteral("fMain"), 7, 0), 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    // Only the timestamp's shape is checked because its value changes; AfterTime then skips those
    // 18 characters.
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\("))
                    .match(QString::fromUtf8(lines[0]))
                    .hasMatch())
        << lines[0].constData();
    EXPECT_EQ(AfterTime(lines[0]), "(1.2.3.4:fMain_______________:00007) hello");
    EXPECT_TRUE(Log().endsWith("hello\r\n"));
}

// A file name in a line reads as it does everywhere a person reads it: its
// bytes that are no UTF-8 as their escapes, never "?", and a backslash that
// would read as an escape doubled, so that the folder named by the escape's
// own characters reads apart; so does a box's text. A backslash that reads
// as no escape (a source's "lib\common") stands as it is.
TEST_F(LogFixture, ANameInALineReadsByItsBytesEscape)
{
    // FileNameFromBytes makes a QString from raw bytes; the last byte is not valid UTF-8, so the
    // log shows it as its \xE9 escape.
    const QString folder = platform::FileNameFromBytes("/data/lat\xe9");
    ASSERT_EQ(LogToFile(QStringLiteral("Could not open ") + folder + QStringLiteral("/A1.dth"), QStringLiteral("fMain"), 7,
                        0),
              0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(AfterTime(lines[0]), "(1.2.3.4:fMain_______________:00007) Could not open /data/lat\\xE9/A1.dth");
    // This local service shadows the fixture's boxes, so counts from here on start at zero;
    // caption and text are escaped just like the log line.
    platform::ScriptedMessageService boxes;
    platform::ShowMessage({.caption = folder, .text = folder + QStringLiteral(" is gone.")});
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("/data/lat\\xE9"));
    EXPECT_EQ(boxes.Last().text, QStringLiteral("/data/lat\\xE9 is gone."));

    // twin holds a real backslash followed by "xE9", so the logger must double that backslash to
    // keep it apart from the escape of a genuine byte.
    const QString twin = QStringLiteral("/data/lat\\xE9"); // those very characters
    ASSERT_EQ(LogToFile(QStringLiteral("Could not open ") + twin + QStringLiteral(" in C:\\data"),
                        QStringLiteral("lib\\common\\DepthFile"), 8, 0),
              0);
    ASSERT_EQ(Lines().size(), 2);
    // The source's backslashes and "C:\data" stay single because they read as no escape; only the
    // backslash before "xE9" is doubled.
    EXPECT_EQ(AfterTime(Lines()[1]),
              "(1.2.3.4:lib\\common\\DepthFile:00008) Could not open /data/lat\\\\xE9 in C:\\data");
    platform::ShowMessage({.caption = twin, .text = twin + QStringLiteral(" is gone.")});
    ASSERT_EQ(boxes.Count(), 2u);
    EXPECT_EQ(boxes.Last().caption, QStringLiteral("/data/lat\\\\xE9"));
    EXPECT_EQ(boxes.Last().text, QStringLiteral("/data/lat\\\\xE9 is gone."));
}

TEST_F(LogFixture, SourceAndLineFields)
{
    struct Case {
        const char *source;
        unsigned line;
        const char *expected;
    };
    // An empty source becomes 20 underscores, and a longer one is cut to its first 20 characters
    // ("Staticstationclass.c"). Line numbers are padded to at least 5 digits but grow past that,
    // up to the full unsigned maximum 4294967295.
    const Case cases[] = {
        {"", 0, "(1.2.3.4:____________________:00000) x"},
        {"fGrid", 7, "(1.2.3.4:fGrid_______________:00007) x"},
        {"Staticstationclass.cpp", 123456, "(1.2.3.4:Staticstationclass.c:123456) x"},
        {"abcdefghijklmnopqrstuvwxy", 99999, "(1.2.3.4:abcdefghijklmnopqrst:99999) x"},
        {"exactly20characters_", 4294967295u, "(1.2.3.4:exactly20characters_:4294967295) x"},
    };
    // Return values are not checked here; all lines are compared afterwards in call order.
    for (const Case &c : cases)
        LogToFile(QStringLiteral("x"), QString::fromUtf8(c.source), c.line, 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), std::size(cases));
    for (size_t i = 0; i < std::size(cases); ++i)
        EXPECT_EQ(AfterTime(lines[i]), cases[i].expected) << "source " << cases[i].source;
}

TEST_F(LogFixture, VersionFieldIsEmptyUntilKnown)
{
    // With no version text the field is empty but its colon stays.
    ProgramVersionText.clear();
    LogToFile(QStringLiteral("early"), QStringLiteral("fMain"), 1, 0);
    EXPECT_EQ(AfterTime(Lines().at(0)), "(:fMain_______________:00001) early");
}

TEST_F(LogFixture, LineEndsAndEdgesAreFoldedIntoOneLine)
{
    // A trailing feed is dropped, an inner CR LF becomes two spaces, trailing blanks and control
    // characters are stripped, and non-ASCII text passes through as UTF-8.
    LogToFile(QStringLiteral("ends with a feed\n"), QStringLiteral("u"), 1, 0);
    LogToFile(QStringLiteral("two\r\nlines"), QStringLiteral("u"), 2, 0);
    LogToFile(QStringLiteral("tail blanks and controls \t\x01 "), QStringLiteral("u"), 3, 0);
    LogToFile(QString::fromUtf8("***** Program Start (程序启动) *****"), QString(), 0, 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 4);
    EXPECT_TRUE(lines[0].endsWith(") ends with a feed"));
    EXPECT_TRUE(lines[1].endsWith(") two  lines"));
    EXPECT_TRUE(lines[2].endsWith(") tail blanks and controls"));
    EXPECT_TRUE(lines[3].endsWith(QString::fromUtf8(") ***** Program Start (程序启动) *****").toUtf8()));
    // Every line ends with CR LF and there is no other CR or LF.
    EXPECT_EQ(Log().count("\r\n"), 4);
    // Counting LF and CR apart from the CR LF pairs proves that no bare CR or LF stayed inside a
    // line.
    EXPECT_EQ(Log().count('\n'), 4);
    EXPECT_EQ(Log().count('\r'), 4);
}

TEST_F(LogFixture, NumbersAreWrittenTheSameInAnyUserLocale)
{
    const QLocale saved;
    // German groups thousands with dots, so locale-aware formatting would write 12.345 where the
    // log needs 12345.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    LogToFile(QStringLiteral("x"), QStringLiteral("u"), 12345, 0);
    // ShowErrorAt logs its text followed by version, source and line in parentheses, and those
    // numbers must not be grouped either.
    ShowErrorAt(QStringLiteral("bad"), QStringLiteral("fMain"), 1234567, true);
    // The default is restored right after the two calls so that later tests see the original
    // locale.
    QLocale::setDefault(saved);
    const auto lines = Lines();
    EXPECT_EQ(AfterTime(lines[0]), "(1.2.3.4:u___________________:12345) x");
    EXPECT_TRUE(lines[1].endsWith(":1234567) bad (1.2.3.4:fMain:1234567)")) << lines[1].constData();
}

TEST_F(LogFixture, NoLogPathMeansNoLogAtAll)
{
    // With LogFilePath empty nothing is written, even with a cap of 1000, yet the error box is
    // still shown.
    LogFilePath.clear();
    EXPECT_EQ(LogToFile(QStringLiteral("x"), QStringLiteral("u"), 1, 1000), 0);
    ShowError(QStringLiteral("shown anyway"), false);
    EXPECT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());
    // Also checks that no log was created under the bare name in the current directory.
    EXPECT_FALSE(QFile::exists(QStringLiteral("TestLog.txt")));
}

TEST_F(LogFixture, LogThatCannotBeOpenedLosesTheLineSilently)
{
    // A folder in the log's place makes every open of the log fail.
    QDir(dir.path()).mkdir(QStringLiteral("TestLog.txt"));
    EXPECT_EQ(LogToFile(QStringLiteral("x"), QStringLiteral("u"), 1, 0), 0);
    // With a cap the oversized "log" cannot be trimmed: 1, nothing written.
    EXPECT_EQ(LogToFile(QStringLiteral("x"), QStringLiteral("u"), 1, 10), 1);
}

TEST_F(LogFixture, LogTextTakesWideStrings)
{
    // Null text and source give an empty source field and no text; the second line ends right at
    // ")" with no trailing space.
    EXPECT_EQ(LogText(L"wide \u00e9", L"Holeclass", 12, 0), 0);
    EXPECT_EQ(LogText(nullptr, nullptr, 0, 0), 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(AfterTime(lines[0]), QString::fromUtf8("(1.2.3.4:Holeclass___________:00012) wide é").toUtf8());
    EXPECT_EQ(AfterTime(lines[1]), "(1.2.3.4:____________________:00000)");
}

TEST_F(LogFixture, OlderBuildWritesEightBitLinesWithoutSourceField)
{
    // This build writes eight-bit lines with no source field; a character the eight-bit set cannot
    // hold becomes "?".
    SetDialogsBuild(DialogsBuild::Dellmoor);
    LogToFile(QString::fromUtf8("Température 25°C, 程"), QStringLiteral("fMain"), 42, 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_EQ(AfterTime(lines[0]), QByteArray("(1.2.3.4:00042) Temp\xe9rature 25\xb0" "C, ?"));
}

// Trimming to the cap.
class LogTrim : public LogFixture {
protected:
    // A log of `count` lines of 50 bytes each (49 characters and LF).
    QByteArray WriteLines(int count)
    {
        QByteArray log;
        for (int i = 0; i < count; ++i)
            log += QByteArray::number(i).rightJustified(49, '.') + '\n';
        dir.write(QStringLiteral("TestLog.txt"), log);
        return log;
    }
};

TEST_F(LogTrim, KeepsTheCompleteLinesWithinTheLastCapBytes)
{
    // 5000 bytes, cap 1000: the tail starts at a line start, so its first
    // (complete) line is dropped too, as the trimming always cuts after a feed.
    const QByteArray log = WriteLines(100);
    ASSERT_EQ(log.size(), 5000);
    ASSERT_EQ(LogToFile(QStringLiteral("new"), QStringLiteral("u"), 1, 1000), 0);
    const QByteArray tail = log.right(1000);
    const QByteArray kept = tail.mid(tail.indexOf('\n') + 1);
    EXPECT_EQ(kept.size(), 950);
    EXPECT_TRUE(Log().startsWith(kept));
    EXPECT_TRUE(Log().endsWith(") new\r\n"));
    // The log is the kept old part, the new line and its CR LF, with nothing else.
    EXPECT_EQ(Log().size(), kept.size() + Lines().last().size() + 2);
    // The trim must leave no temporary file beside the log.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files), QStringList{"TestLog.txt"}) << "no temporary file left";
}

TEST_F(LogTrim, TailStartingInsideALineKeepsFromTheNextLine)
{
    QByteArray log = WriteLines(100);
    log.chop(3);
    log += "\n";
    dir.write(QStringLiteral("TestLog.txt"), log); // 4998 bytes
    ASSERT_EQ(LogToFile(QStringLiteral("new"), QStringLiteral("u"), 1, 1000), 0);
    const QByteArray tail = log.right(1000);
    const QByteArray kept = tail.mid(tail.indexOf('\n') + 1);
    EXPECT_EQ(kept.size(), 998);
    EXPECT_TRUE(Log().startsWith(kept));
}

TEST_F(LogTrim, CapOfZeroOnlyAppends)
{
    const QByteArray log = WriteLines(100);
    // With cap 0 the whole old log stays and the new line is only appended.
    LogToFile(QStringLiteral("new"), QStringLiteral("u"), 1, 0);
    EXPECT_TRUE(Log().startsWith(log));
}

TEST_F(LogTrim, LogOfExactlyTheCapIsNotTrimmedOneMoreByteIs)
{
    const QByteArray log = WriteLines(20); // 1000 bytes
    LogToFile(QStringLiteral("a"), QStringLiteral("u"), 1, 1000);
    EXPECT_TRUE(Log().startsWith(log));

    dir.write(QStringLiteral("TestLog.txt"), "x" + log); // 1001 bytes
    LogToFile(QStringLiteral("b"), QStringLiteral("u"), 1, 1000);
    EXPECT_TRUE(Log().startsWith(log.mid(50))) << "the first line of the tail is cut";
}

TEST_F(LogTrim, OnlyLineFeedAtTheVeryEndLeavesJustTheNewLine)
{
    // In this 3001-byte log the only feed is the last byte, so the cut after it keeps nothing old.
    dir.write(QStringLiteral("TestLog.txt"), QByteArray(3000, 'a') + '\n');
    ASSERT_EQ(LogToFile(QStringLiteral("new"), QStringLiteral("u"), 1, 1000), 0);
    EXPECT_EQ(Lines().size(), 1);
    EXPECT_TRUE(Log().endsWith(") new\r\n"));
}

TEST_F(LogTrim, TailWithoutAnyLineFeedIsCutAtTheCapSoLoggingGoesOn)
{
    // One endless line: the old way refused to trim (and to log) for good.
    dir.write(QStringLiteral("TestLog.txt"), QByteArray(4000, 'a') + QByteArray(1000, 'b'));
    // With no feed in the last 1000 bytes, exactly those bytes are kept and closed with CR LF
    // before the new line.
    ASSERT_EQ(LogToFile(QStringLiteral("first"), QStringLiteral("u"), 1, 1000), 0);
    EXPECT_TRUE(Log().startsWith(QByteArray(1000, 'b') + "\r\n"));
    EXPECT_FALSE(Log().contains('a'));
    EXPECT_TRUE(Log().endsWith(") first\r\n"));
    // The log is now over 1000 bytes again; this time the tail's first feed ends the fragment of
    // b's, so only the "first" line survives.
    ASSERT_EQ(LogToFile(QStringLiteral("second"), QStringLiteral("u"), 2, 1000), 0);
    EXPECT_TRUE(Log().endsWith(") second\r\n"));
    // The fragment was the oldest part and went with the next trim.
    EXPECT_EQ(Lines().size(), 2);
    EXPECT_TRUE(Lines().at(0).endsWith(") first"));
}

TEST_F(LogTrim, CutWithoutLineFeedStartsAtACharacterInUtf8)
{
    // "é" is two bytes; the cap boundary falls on its second byte.
    QByteArray log = QByteArray(10, 'a');
    // Ten ASCII bytes and then two-byte pairs up to 2000 bytes, plus 'z', make 2001 bytes. The
    // last 1000 start at offset 1001, which is odd and so falls on a pair's second byte; the cut
    // moves on to 1002, keeping 999 bytes through 'z'.
    while (log.size() < 2000)
        log += "\xc3\xa9";
    log.append('z');
    dir.write(QStringLiteral("TestLog.txt"), log);
    ASSERT_EQ(LogToFile(QStringLiteral("x"), QStringLiteral("u"), 1, 1000), 0);
    const QByteArray kept = Log().left(Log().indexOf("z") + 1);
    EXPECT_EQ(kept.size(), 999);
    EXPECT_TRUE(kept.startsWith("\xc3\xa9"));
    // A byte-exact round trip through QString proves that the kept part is valid UTF-8.
    EXPECT_TRUE(QString::fromUtf8(kept).toUtf8() == kept);
}

TEST_F(LogTrim, MessagesOfTheControlProgramKeepTheLogCapped)
{
    // This build caps the log at MaxLogSize, which ShowError passes on, so a 250000-byte log is
    // trimmed to within 200000 bytes plus the new line.
    SetDialogsBuild(DialogsBuild::Corvell);
    ASSERT_EQ(MaxLogSize, 200000);
    WriteLines(5000); // 250000 bytes
    ShowError(QStringLiteral("capped"), true);
    EXPECT_LE(Log().size(), 200000 + 200);
    EXPECT_TRUE(Log().endsWith(") capped\r\n"));
    // An exception box logs with cap 0: never trims.
    WriteLines(5000);
    ReportException("", "fMain.cpp", 10);
    EXPECT_GT(Log().size(), 250000);
}
