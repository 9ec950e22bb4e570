// Export Excel onto a damaged existing workbook: our own reader (the one the
// merge takes the workbook apart with) refuses it before anything else reads
// it; the user is told it is no readable workbook and the file stays as it
// was. Each damaged shape is made from a workbook of our own writer; libfreexl
// would read past its buffers or keep its memory on several of them.
#include "GridFixture.h"

#include "brantholm/core/results/Resultfiles.h"
#include "platform/ScriptedMessageService.h"
#include "platform/XlsFormat.h"
#include "platform/XlsWriter.h"
#include "support/SpecialFiles.h"
#include "support/TempDir.h"

#include <QDir>
#include <functional>
#include <gtest/gtest.h>

using namespace results_test;
using namespace platform::xls;
using platform::XlsSheet;
using testing_support::SpecialFile;
using testing_support::TempDir;

namespace {

const XlsSheet kNotes{QStringLiteral("Notes"), {{0, 0, QStringLiteral("Client")}, {1, 0, 42.5}}};

// Where the directory starts (our writer keeps it in one sector).
qsizetype DirectoryAt(const QByteArray &file) { return (static_cast<qsizetype>(Get32(file, 48)) + 1) * 512; }

// Where the globals' closing EOF record starts in a workbook stream.
qsizetype GlobalsEof(const QByteArray &stream)
{
    qsizetype at = 0;
    while (Get16(stream, at) != kEof)
        at += 4 + Get16(stream, at + 2);
    return at;
}

// The workbook with its workbook stream changed by `change`.
QByteArray WithStream(const std::function<void(QByteArray &)> &change)
{
    std::vector<Stream> streams;
    QByteArray classId;
    bool storages = false;
    EXPECT_TRUE(ReadCompoundDocument(platform::BuildXlsWorkbook({kNotes}), streams, classId, storages, nullptr));
    change(streams.at(0).Data);
    return CompoundDocument(streams, classId, nullptr);
}

} // namespace

TEST(ExcelExport, DamagedWorkbookIsRefusedByOurReaderAndLeftAlone)
{
    const QByteArray ours = platform::BuildXlsWorkbook({kNotes});
    ASSERT_TRUE(CheckWorkbook(ours, nullptr));
    const qsizetype directory = DirectoryAt(ours);

    QByteArray longName = ours; // libfreexl converts that many bytes from its 4 KB directory block
    Put16(longName, directory + 128 + 64, 0x4000); // the workbook stream's entry
    QByteArray crossed = ours; // the root's mini stream runs into the directory's sector
    Put32(crossed, directory + 116, Get32(ours, 48));
    const QByteArray legacy("\x09\x00\x04\x00\x02\x00\x10\x00\x01\x02\x06\x00\x00\x00\x00\x00\x00\x00\x0A\x00\x00\x00", 22);

    const struct {
        const char *what;
        QByteArray file;
        const char *reason;
    } cases[] = {
        {"a directory entry's name longer than its field", longName, "container is damaged"},
        {"cut inside its last sector", ours.left(ours.size() - 100), "container is damaged"},
        {"chains crossing", crossed, "container is damaged"},
        {"workbook stream not beginning with its BOF", WithStream([](QByteArray &s) { Put16(s, 0, 0x0001); }),
         "workbook stream is missing or damaged"},
        {"globals without their EOF", WithStream([](QByteArray &s) { s.truncate(GlobalsEof(s)); }),
         "workbook stream is missing or damaged"},
        {"older BIFF records without a container", legacy, "not an Excel 97-2003 workbook"},
    };
    GridSetup g;
    const TResultGrid grid = g.Build(g.Data.AddHole("H", {Station(0, 2, Tangent(0, 0))}));
    for (const auto &c : cases) {
        QString reason;
        EXPECT_FALSE(CheckWorkbook(c.file, &reason)) << c.what;
        EXPECT_TRUE(reason.contains(QLatin1String(c.reason))) << c.what << ": " << reason.toStdString();

        TempDir dir;
        const QString file = dir.file("book.xls");
        dir.write("book.xls", c.file);
        platform::ScriptedMessageService boxes;
        EXPECT_EQ(ExportExcel(grid, file, false), SAVE_OPEN_FAILED) << c.what;
        ASSERT_EQ(boxes.Count(), 1u) << c.what;
        EXPECT_TRUE(boxes.Last().text.contains(QStringLiteral("Not a readable workbook: ") + file)) << c.what;
        EXPECT_EQ(dir.read("book.xls"), c.file) << c.what;

        // The reader of cell values refuses it the same way, before libfreexl.
        std::vector<XlsSheet> sheets;
        QString error;
        EXPECT_FALSE(platform::ReadXlsWorkbook(file, sheets, &error)) << c.what;
        EXPECT_EQ(error, QStringLiteral("Not a readable workbook: ") + file) << c.what;
    }
}

// The workbook to add the sheet to is the user's choice of name: a named
// pipe there would block the export, a link to /dev/zero fill the memory.
TEST(ExcelExport, WhatIsNotAWorkbookFileIsRefusedByNameAndLeftAlone)
{
    GridSetup g;
    const TResultGrid grid = g.Build(g.Data.AddHole("H", {Station(0, 2, Tangent(0, 0))}));
    for (const SpecialFile &special : testing_support::SpecialFiles(WORKBOOK_FILE)) {
        if (special.Made == SpecialFile::DanglingLink) // no workbook there: a new one is written
            continue;
        SCOPED_TRACE(special.What);
        TempDir dir;
        const QString file = dir.file("book.xls");
        ASSERT_TRUE(MakeSpecialFile(special, WORKBOOK_FILE, file));
        const QStringList before = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System);
        platform::ScriptedMessageService boxes;
        EXPECT_EQ(ExportExcel(grid, file, false), SAVE_OPEN_FAILED);
        ASSERT_EQ(boxes.Count(), 1u);
        EXPECT_TRUE(boxes.Last().text.contains(QStringLiteral("Not a readable workbook: ") + file + QStringLiteral(": ")
                                               + special.Reason))
            << boxes.Last().text.toStdString();
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), before);
    }
}
