#include "LogFixture.h"

#include <QRegularExpression>

TEST_F(LogFixture, LineHasTimeVersionSourceAndLine)
{
    ASSERT_EQ(LogToFile(QStringLiteral("hello"), QStringLiteral("fMain"), 7, 0), 0);
    const auto lines = Lines();
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d/\\d\\d/\\d\\d \\d\\d:\\d\\d:\\d\\d \\("))
                    .match(QString::fromUtf8(lines[0]))
                    .hasMatch())
        << lines[0].constData();
    EXPECT_EQ(AfterTime(lines[0]), "(1.2.3.4:fMain_______________:00007) hello");
    EXPECT_TRUE(Log().endsWith("hello\r\n"));
}
