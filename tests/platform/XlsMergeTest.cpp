// Putting the results sheet into a workbook the user made elsewhere: the
// fixtures were saved by LibreOffice (formulas across sheets, number and date
// formats, bold and coloured cells; see tests/fixtures/workbooks/README.md).
// The merged workbooks are read back with libfreexl and, where LibreOffice is
// installed, by LibreOffice itself.
#include "platform/FileNames.h"
#include "platform/FileReplace.h"
#include "platform/Folders.h"
#include "platform/XlsFormat.h"
#include "platform/XlsWriter.h"
#include "support/TempDir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <iterator>
#include <map>

using platform::XlsSheet;
using testing_support::FixturePath;
using testing_support::ReadAll;
using testing_support::TempDir;

namespace {

XlsSheet Results()
{
    XlsSheet sheet{QStringLiteral("Gyro Data"), {}};
    sheet.Cells.push_back({0, 0, QStringLiteral("Station")});
    sheet.Cells.push_back({0, 1, QStringLiteral("Depth")});
    for (int r = 1; r <= 40; ++r) {
        sheet.Cells.push_back({r, 0, static_cast<double>(r)});
        sheet.Cells.push_back({r, 1, r * 12.5});
    }
    return sheet;
}

std::vector<XlsSheet> Read(const QString &path)
{
    std::vector<XlsSheet> sheets;
    QString error;
    EXPECT_TRUE(platform::ReadXlsWorkbook(path, sheets, &error)) << error.toStdString();
    return sheets;
}

const XlsSheet *Named(const std::vector<XlsSheet> &sheets, const QString &name)
{
    for (const XlsSheet &s : sheets)
        if (s.Name == name)
            return &s;
    return nullptr;
}

bool SameCells(const XlsSheet &a, const XlsSheet &b)
{
    if (a.Cells.size() != b.Cells.size())
        return false;
    for (size_t i = 0; i < a.Cells.size(); ++i)
        if (a.Cells[i].Row != b.Cells[i].Row || a.Cells[i].Column != b.Cells[i].Column || a.Cells[i].Value != b.Cells[i].Value)
            return false;
    return true;
}

// The records of every sheet substream by sheet name, and the globals,
// taken apart from the container (positions of the row-block index left out:
// they move with the sheet).
struct Parts {
    QByteArray Streams; // every stream but the workbook, names and bytes
    std::map<QString, QByteArray> Sheets;
    QByteArray GlobalsWithoutSheetList;
};

Parts Split(const QByteArray &file)
{
    using namespace platform::xls;
    Parts parts;
    std::vector<Stream> streams;
    QByteArray classId;
    bool storages = false;
    EXPECT_TRUE(ReadCompoundDocument(file, streams, classId, storages, nullptr));
    QByteArray book;
    for (const Stream &s : streams) {
        if (s.Name == QLatin1String("Workbook"))
            book = s.Data;
        else
            parts.Streams += s.Name.toUtf8() + '\0' + s.Data;
    }
    struct Sheet {
        uint32_t Offset;
        QString Name;
    };
    std::vector<Sheet> list;
    qsizetype at = 0;
    for (;;) {
        const unsigned id = Get16(book, at), size = Get16(book, at + 2);
        const QByteArray body = book.mid(at + 4, size);
        at += 4 + size;
        if (id == kBoundSheet) {
            QString name;
            for (int i = 0; i < static_cast<unsigned char>(body[6]); ++i)
                name.append(body[7] ? QChar(static_cast<char16_t>(Get16(body, 8 + 2 * i))) : QChar::fromLatin1(body[8 + i]));
            list.push_back({Get32(body, 0), name});
        } else if (id != kWindow1 && id != kExtSst && id != kTabId && id != kExternSheet) {
            parts.GlobalsWithoutSheetList += QByteArray::number(id) + ':' + body;
        }
        if (id == kEof)
            break;
    }
    for (const Sheet &s : list) {
        QByteArray records;
        int depth = 0;
        for (qsizetype p = s.Offset;;) {
            const unsigned id = Get16(book, p), size = Get16(book, p + 2);
            if (id != kIndex)
                records += book.mid(p, 4 + size);
            p += 4 + size;
            depth += id == kBof ? 1 : id == kEof ? -1 : 0;
            if (depth == 0)
                break;
        }
        parts.Sheets[s.Name] = records;
    }
    return parts;
}

// Every sheet of each workbook as LibreOffice shows it (values as displayed,
// formulas as formulas), one text per "file-Sheet.csv".
std::map<QString, QByteArray> AsLibreOfficeShowsThem(const QStringList &workbooks, const QString &work)
{
    std::map<QString, QByteArray> shown;
    const QString office = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    QProcess convert;
    QStringList arguments{QStringLiteral("-env:UserInstallation=file://") + work + QStringLiteral("/profile"),
                          QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                          QStringLiteral("csv:Text - txt - csv (StarCalc):44,34,76,1,,0,false,true,true,true,false,-1"),
                          QStringLiteral("--outdir"), work + QStringLiteral("/shown")};
    convert.start(office, arguments + workbooks);
    EXPECT_TRUE(convert.waitForFinished(600000));
    for (const QFileInfo &file : QDir(work + QStringLiteral("/shown")).entryInfoList({QStringLiteral("*.csv")}))
        shown[file.fileName()] = ReadAll(file.absoluteFilePath());
    return shown;
}

} // namespace

namespace {

// The fixtures and their sheet order after the merge.
struct Fixture {
    const char *File;
    QStringList Order;
};
const Fixture kFixtures[] = {
    {"user-workbook.xls", {"Gyro Data", "Summary", "Notes"}},         // new sheet goes first
    {"workbook-with-gyro-data.xls", {"Cover", "Gyro Data", "Checks"}}, // replaced in its place
};

QString FixtureFile(const Fixture &f) { return FixturePath(QStringLiteral("workbooks/") + QLatin1String(f.File)); }

// Merges the results into a copy of each fixture in `dir`; the copies' paths.
QStringList MergeFixtures(const TempDir &dir)
{
    QStringList merged;
    for (const Fixture &f : kFixtures) {
        QString refusal;
        const QByteArray after = platform::MergeXlsSheet(ReadAll(FixtureFile(f)), Results(), &refusal);
        EXPECT_FALSE(after.isEmpty()) << f.File << ": " << refusal.toStdString();
        const QString name = QStringLiteral("merged-") + QLatin1String(f.File);
        dir.write(name, after);
        merged << dir.file(name);
    }
    return merged;
}

} // namespace

TEST(XlsMerge, UserWorkbooksKeepEverySheetExactly)
{
    TempDir dir;
    const QStringList merged = MergeFixtures(dir);
    for (size_t k = 0; k < std::size(kFixtures); ++k) {
        const Fixture &c = kFixtures[k];
        const QString fixture = FixtureFile(c);
        const QString out = merged[static_cast<qsizetype>(k)];
        const QByteArray before = ReadAll(fixture);
        const QByteArray after = ReadAll(out);
        ASSERT_FALSE(before.isEmpty()) << c.File;

        // libfreexl: the sheets in order, the other sheets' cells unchanged,
        // the results sheet holding the new cells only.
        const std::vector<XlsSheet> old = Read(fixture);
        const std::vector<XlsSheet> back = Read(out);
        ASSERT_EQ(back.size(), static_cast<size_t>(c.Order.size())) << c.File;
        for (size_t i = 0; i < back.size(); ++i)
            EXPECT_EQ(back[i].Name, c.Order[static_cast<qsizetype>(i)]) << c.File;
        for (const XlsSheet &sheet : old)
            if (sheet.Name != QLatin1String("Gyro Data")) {
                ASSERT_NE(Named(back, sheet.Name), nullptr) << c.File;
                EXPECT_TRUE(SameCells(sheet, *Named(back, sheet.Name))) << c.File << " " << sheet.Name.toStdString();
            }
        EXPECT_TRUE(SameCells(*Named(back, QStringLiteral("Gyro Data")), Results())) << c.File;

        // Record by record: the other sheets, the globals' formats, fonts,
        // styles and shared texts, and the document's other streams.
        const Parts a = Split(before);
        const Parts b = Split(after);
        EXPECT_EQ(a.Streams, b.Streams) << c.File;
        EXPECT_EQ(a.GlobalsWithoutSheetList, b.GlobalsWithoutSheetList) << c.File;
        for (const auto &[name, records] : a.Sheets) {
            if (name != QLatin1String("Gyro Data")) {
                EXPECT_EQ(records, b.Sheets.at(name)) << c.File << " " << name.toStdString();
            }
        }

        // Merging again replaces the sheet in place and changes nothing else.
        QString refusal;
        EXPECT_EQ(platform::MergeXlsSheet(after, Results(), &refusal), after) << c.File;
    }
}

TEST(XlsMerge, LibreOfficeSeesTheSameFormulasAndFormats)
{
    if (QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty())
        GTEST_SKIP() << "LibreOffice is not installed";
    TempDir dir;
    QStringList originals;
    for (const Fixture &f : kFixtures)
        originals << FixtureFile(f);
    // Formulas (also those reaching into other sheets), number and date
    // formats as shown, on every sheet but the results sheet.
    const std::map<QString, QByteArray> shown = AsLibreOfficeShowsThem(originals + MergeFixtures(dir), dir.path());
    int compared = 0;
    for (const auto &[name, text] : shown) {
        if (name.startsWith(QLatin1String("merged-")) || name.contains(QLatin1String("Gyro Data")))
            continue;
        const QString mergedName = QStringLiteral("merged-") + name;
        ASSERT_TRUE(shown.count(mergedName)) << mergedName.toStdString();
        EXPECT_EQ(text, shown.at(mergedName)) << name.toStdString();
        ++compared;
    }
    EXPECT_EQ(compared, 4);
    EXPECT_TRUE(shown.at(QStringLiteral("merged-user-workbook-Summary.csv")).contains("=$Notes.B1*2"));
    EXPECT_TRUE(shown.at(QStringLiteral("merged-user-workbook-Summary.csv")).contains("2026-03-14"));
    EXPECT_TRUE(shown.at(QStringLiteral("merged-workbook-with-gyro-data-Cover.csv")).contains("Gyro Data"));
    EXPECT_TRUE(shown.at(QStringLiteral("merged-user-workbook-Gyro Data.csv")).startsWith("Station,Depth"));
}

TEST(XlsMerge, WorkbooksThatCannotBeKeptExactlyAreRefused)
{
    using namespace platform::xls;
    const QByteArray ours = platform::BuildXlsWorkbook({XlsSheet{QStringLiteral("Notes"), {{0, 0, 1.0}}}});
    const QByteArray stream = [&] {
        std::vector<Stream> streams;
        QByteArray id;
        bool storages = false;
        EXPECT_TRUE(ReadCompoundDocument(ours, streams, id, storages, nullptr));
        return streams.at(0).Data;
    }();
    // A password record right after the globals' first record.
    QByteArray locked = stream;
    const qsizetype afterBof = 4 + Get16(stream, 2);
    locked.insert(afterBof, QByteArray("\x2F\x00\x02\x00\x00\x00", 6));
    for (qsizetype at = 0; at + 4 <= locked.size();) { // the sheet list moves by 6 bytes
        const unsigned id = Get16(locked, at), size = Get16(locked, at + 2);
        if (id == kBoundSheet)
            Put32(locked, at + 4, Get32(locked, at + 4) + 6);
        if (id == kEof)
            break;
        at += 4 + size;
    }
    QByteArray damaged = stream;
    damaged.truncate(stream.size() - 10);

    const struct {
        const char *what;
        QByteArray file;
        const char *reason;
    } cases[] = {
        {"no container", QByteArray("not a workbook"), "not an Excel 97-2003 workbook"},
        {"Excel 5 stream", CompoundDocument({{QStringLiteral("Book"), stream}}, {}, nullptr), "older than 97-2003"},
        {"password", CompoundDocument({{QStringLiteral("Workbook"), locked}}, {}, nullptr), "password"},
        {"cut short", CompoundDocument({{QStringLiteral("Workbook"), damaged}}, {}, nullptr), "sheet list"},
        {"container cut", ours.left(600), "damaged"},
    };
    for (const auto &c : cases) {
        QString refusal;
        EXPECT_TRUE(platform::MergeXlsSheet(c.file, Results(), &refusal).isEmpty()) << c.what;
        EXPECT_TRUE(refusal.contains(QLatin1String(c.reason))) << c.what << ": " << refusal.toStdString();
    }
}

// A workbook in a folder whose name is no UTF-8 is loaded, merged into and read
// again there, reached by the bytes of its name.
TEST(XlsMerge, AWorkbookInAFolderNamedInNoUtf8IsMergedAndRead)
{
    testing_support::TempDir dir;
    const QByteArray folder = QFile::encodeName(dir.path()) + "/lat\xe9 gui";
    ASSERT_TRUE(platform::EnsureFolder(platform::FileNameFromBytes(folder)));
    const QString path = platform::FileNameFromBytes(folder + "/book.xls");
    XlsSheet first{QStringLiteral("First"), {{0, 0, QStringLiteral("kept")}}};
    ASSERT_TRUE(platform::ReplaceFile(path, platform::BuildXlsWorkbook({first})));
    QByteArray existing;
    QString error;
    ASSERT_TRUE(platform::LoadXlsWorkbook(path, existing, &error)) << error.toStdString();
    QString refusal;
    const QByteArray merged = platform::MergeXlsSheet(existing, Results(), &refusal);
    ASSERT_FALSE(merged.isEmpty()) << refusal.toStdString();
    ASSERT_TRUE(platform::ReplaceFile(path, merged));
    const std::vector<XlsSheet> sheets = Read(path);
    EXPECT_NE(Named(sheets, QStringLiteral("First")), nullptr);
    EXPECT_NE(Named(sheets, QStringLiteral("Gyro Data")), nullptr);
}
