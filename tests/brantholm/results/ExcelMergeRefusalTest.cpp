// Export Excel into a workbook whose other sheets could not be kept exactly:
// the workbook is left as it was and the reason is given (to the caller, who
// offers a new file, or in an error box).
#include "GridFixture.h"

#include "brantholm/core/results/Resultfiles.h"
#include "platform/ScriptedMessageService.h"
#include "platform/XlsFormat.h"
#include "platform/XlsWriter.h"
#include "support/TempDir.h"

#include <gtest/gtest.h>

using namespace results_test;
using platform::XlsSheet;
using testing_support::TempDir;

TEST(ExcelExport, WorkbookThatCannotBeKeptExactlyIsLeftAloneWithTheReason)
{
    using namespace platform::xls;
    // A workbook whose "Gyro Data" is a chart sheet: replacing it would lose the chart.
    const QByteArray built = platform::BuildXlsWorkbook(
        {XlsSheet{QStringLiteral("Notes"), {{0, 0, 1.0}}}, XlsSheet{QStringLiteral("Gyro Data"), {{0, 0, 2.0}}}});
    std::vector<Stream> streams;
    QByteArray classId;
    bool storages = false;
    ASSERT_TRUE(ReadCompoundDocument(built, streams, classId, storages, nullptr));
    QByteArray &book = streams[0].Data;
    int sheet = 0;
    for (qsizetype at = 0; at + 4 <= book.size();) {
        const unsigned id = Get16(book, at), size = Get16(book, at + 2);
        if (id == kBoundSheet && sheet++ == 1)
            book[at + 4 + 5] = 0x02; // a chart sheet
        if (id == kEof)
            break;
        at += 4 + size;
    }
    const QByteArray chart = CompoundDocument(streams, classId, nullptr);
    TempDir dir;
    dir.write("book.xls", chart);

    GridSetup g;
    const TResultGrid grid = g.Build(g.Data.AddHole("H", {Station(0, 2, Tangent(0, 0))}));
    QString refusal;
    EXPECT_EQ(ExportExcel(grid, dir.file("book.xls"), false, &refusal), SAVE_MERGE_REFUSED);
    EXPECT_TRUE(refusal.contains(QStringLiteral("could not be kept exactly"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QStringLiteral("chart"))) << refusal.toStdString();
    EXPECT_EQ(dir.read("book.xls"), chart);

    // Without a caller to offer a new file the reason is shown as an error.
    platform::ScriptedMessageService boxes;
    EXPECT_EQ(ExportExcel(grid, dir.file("book.xls"), false), SAVE_MERGE_REFUSED);
    ASSERT_EQ(boxes.Count(), 1u);
    EXPECT_TRUE(boxes.Last().text.contains(QStringLiteral("could not be kept exactly")));
    EXPECT_EQ(dir.read("book.xls"), chart);
}
