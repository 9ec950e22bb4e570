// Putting one sheet into an existing workbook without touching the rest: the
// workbook stream is taken apart into records, the globals are copied with
// the sheet list (and the few records that number sheets) adjusted, every
// other sheet's substream is copied as it is, and the container is written
// again with all its other streams. The check that an existing file is a
// workbook at all takes it apart the same way.
#include "platform/XlsFormat.h"
#include "platform/InputFile.h"

#include <QFile>
#include <algorithm>

namespace platform {

using namespace xls;

namespace {

struct RecordAt {
    qsizetype Position = 0; // of the record header in the stream
    unsigned Id = 0;
    QByteArray Body;
};

// The records from `position` up to and including the EOF that closes the
// substream begun there (charts nest substreams of their own). False when
// the stream ends first or a record runs past its end.
bool Substream(const QByteArray &stream, qsizetype position, std::vector<RecordAt> &records)
{
    records.clear();
    int depth = 0;
    while (position + 4 <= stream.size()) {
        const unsigned id = Get16(stream, position);
        const unsigned size = Get16(stream, position + 2);
        if (position + 4 + size > stream.size())
            return false;
        records.push_back({position, id, stream.mid(position + 4, size)});
        position += 4 + size;
        if (id == kBof)
            ++depth;
        else if (id == kEof && --depth == 0)
            return true;
        if (depth <= 0)
            return false;
    }
    return false;
}

QString SheetName(const QByteArray &boundSheet)
{
    if (boundSheet.size() < 8)
        return {};
    const int count = static_cast<unsigned char>(boundSheet[6]);
    const bool wide = boundSheet[7] & 1;
    QString name;
    for (int i = 0; i < count; ++i) {
        const qsizetype at = 8 + (wide ? 2 * i : i);
        if (at + (wide ? 2 : 1) > boundSheet.size())
            return {};
        name.append(QChar(static_cast<char16_t>(wide ? Get16(boundSheet, at) : static_cast<unsigned char>(boundSheet[at]))));
    }
    return name;
}

struct Sheet {
    QByteArray Entry;               // its sheet list record's body
    std::vector<RecordAt> Records;  // its substream (empty for the new sheet)
};

QByteArray Join(const std::vector<RecordAt> &records)
{
    Bytes out;
    for (const RecordAt &r : records)
        Record(out, r.Id, r.Body);
    return out.Data;
}

bool IsWorkbookStream(const Stream &s)
{
    return s.Name.compare(QLatin1String("Workbook"), Qt::CaseInsensitive) == 0;
}

} // namespace

namespace xls {

bool CheckWorkbook(const QByteArray &file, QString *reason)
{
    std::vector<Stream> streams;
    QByteArray rootClassId;
    bool hasStorages = false;
    if (!ReadCompoundDocument(file, streams, rootClassId, hasStorages, reason))
        return false;
    const auto book = std::find_if(streams.begin(), streams.end(), [](const Stream &s) {
        return IsWorkbookStream(s) || s.Name.compare(QLatin1String("Book"), Qt::CaseInsensitive) == 0;
    });
    std::vector<RecordAt> globals;
    if (book == streams.end() || !Substream(book->Data, 0, globals) || globals.front().Id != kBof) {
        if (reason)
            *reason = QStringLiteral("its workbook stream is missing or damaged");
        return false;
    }
    return true;
}

} // namespace xls

bool LoadXlsWorkbook(const QString &path, QByteArray &workbook, QString *error)
{
    QFile file(path);
    workbook.clear();
    // By the bytes of the name; only a regular file of a workbook's size is read.
    if (QString reason; !OpenInputFile(file, WORKBOOK_FILE, &reason)) {
        if (error)
            *error = QStringLiteral("Not a readable workbook: ") + path;
        return false;
    }
    return LoadXlsWorkbook(file, path, workbook, error);
}

bool LoadXlsWorkbook(QFile &file, const QString &path, QByteArray &workbook, QString *error)
{
    workbook = file.readAll();
    if (file.error() == QFileDevice::NoError && CheckWorkbook(workbook, nullptr))
        return true;
    workbook.clear();
    if (error)
        *error = QStringLiteral("Not a readable workbook: ") + path;
    return false;
}

QByteArray MergeXlsSheet(const QByteArray &workbook, const XlsSheet &sheet, QString *refusal)
{
    const auto refuse = [refusal](const QString &reason) {
        if (refusal)
            *refusal = reason;
        return QByteArray();
    };
    if (!ValidSheetName(sheet.Name))
        return refuse(QStringLiteral("the sheet name is not allowed"));
    std::vector<Stream> streams;
    QByteArray rootClassId;
    bool hasStorages = false;
    QString error;
    if (!ReadCompoundDocument(workbook, streams, rootClassId, hasStorages, &error))
        return refuse(error);
    if (hasStorages)
        return refuse(QStringLiteral("it holds macros or embedded objects"));
    auto book = std::find_if(streams.begin(), streams.end(), IsWorkbookStream);
    if (book == streams.end())
        return refuse(QStringLiteral("it is saved in an Excel format older than 97-2003"));
    const QByteArray &stream = book->Data;

    std::vector<RecordAt> globals;
    if (!Substream(stream, 0, globals) || globals.front().Id != kBof || globals.front().Body.size() < 4 ||
        Get16(globals.front().Body, 0) != 0x0600 || Get16(globals.front().Body, 2) != 0x0005)
        return refuse(QStringLiteral("it is saved in an Excel format older than 97-2003"));

    // The sheets in their order, the cell format to use, the workbook-internal
    // reference list.
    std::vector<Sheet> sheets;
    int supBooks = 0;
    int internalSupBook = -1;
    int xfCount = 0;
    int cellXf = -1;
    for (size_t i = 0; i < globals.size(); ++i) {
        const RecordAt &r = globals[i];
        const bool continued = i + 1 < globals.size() && globals[i + 1].Id == kContinue;
        switch (r.Id) {
        case kFilePass:
            return refuse(QStringLiteral("it is protected by a password"));
        case kBoundSheet: {
            if (r.Body.size() < 8)
                return refuse(QStringLiteral("its sheet list is damaged"));
            Sheet s{r.Body, {}};
            if (!Substream(stream, Get32(r.Body, 0), s.Records) || s.Records.front().Id != kBof)
                return refuse(QStringLiteral("its sheet list is damaged"));
            sheets.push_back(std::move(s));
            break;
        }
        case kSupBook:
            if (r.Body.size() == 4 && Get16(r.Body, 2) == 0x0401)
                internalSupBook = supBooks;
            ++supBooks;
            break;
        case kXf:
            // The first cell format (not a style): the workbook's default one.
            if (cellXf < 0 && r.Body.size() >= 6 && (Get16(r.Body, 4) & 0x0004) == 0)
                cellXf = xfCount;
            ++xfCount;
            break;
        case kExternSheet:
        case kName:
        case kTabId:
            if (continued)
                return refuse(QStringLiteral("its sheet references are unusually long"));
            break;
        default:
            break;
        }
    }
    if (sheets.empty() || cellXf < 0)
        return refuse(QStringLiteral("its sheet list or cell formats are missing"));

    auto same = std::find_if(sheets.begin(), sheets.end(), [&](const Sheet &s) {
        return SheetName(s.Entry).compare(sheet.Name, Qt::CaseInsensitive) == 0;
    });
    const bool insert = same == sheets.end();
    if (!insert && static_cast<unsigned char>(same->Entry[5]) != 0)
        return refuse(QStringLiteral("its sheet \"") + sheet.Name + QStringLiteral("\" is a chart or macro sheet"));
    const int replaced = insert ? 0 : static_cast<int>(same - sheets.begin());

    // The globals, in order; sheet numbers move by one when the new sheet goes first.
    int activeSheet = 0;
    std::vector<RecordAt> out;
    bool listWritten = false;
    for (const RecordAt &r : globals) {
        RecordAt copy = r;
        switch (r.Id) {
        case kBoundSheet:
            // The whole list is written at the first entry; offsets come later.
            if (!listWritten) {
                listWritten = true;
                if (insert)
                    out.push_back({r.Position, kBoundSheet, BoundSheet(0, sheet.Name)});
                for (const Sheet &s : sheets)
                    out.push_back({r.Position, kBoundSheet, s.Entry});
            }
            continue;
        case kWindow1:
            if (copy.Body.size() >= 14) {
                if (insert) {
                    Put16(copy.Body, 10, Get16(copy.Body, 10) + 1);
                    Put16(copy.Body, 12, Get16(copy.Body, 12) + 1);
                }
                activeSheet = static_cast<int>(Get16(copy.Body, 10));
            }
            break;
        case kExternSheet:
            if (insert && copy.Body.size() >= 2)
                for (unsigned i = 0, count = Get16(copy.Body, 0); i < count && 2 + 6 * i + 6 <= copy.Body.size(); ++i) {
                    const qsizetype at = 2 + 6 * static_cast<qsizetype>(i);
                    if (static_cast<int>(Get16(copy.Body, at)) != internalSupBook)
                        continue;
                    for (qsizetype field : {at + 2, at + 4})
                        if (Get16(copy.Body, field) < sheets.size())
                            Put16(copy.Body, field, Get16(copy.Body, field) + 1);
                }
            break;
        case kName:
            if (insert && copy.Body.size() >= 10 && Get16(copy.Body, 8) != 0)
                Put16(copy.Body, 8, Get16(copy.Body, 8) + 1);
            break;
        case kTabId:
            if (insert) {
                unsigned next = 0;
                for (qsizetype i = 0; i + 2 <= copy.Body.size(); i += 2)
                    next = std::max(next, Get16(copy.Body, i));
                Bytes id;
                id.U16(next + 1);
                copy.Body.prepend(id.Data);
            }
            break;
        default:
            break;
        }
        out.push_back(std::move(copy));
    }

    // Stream positions held in records: the shared texts' index in the
    // globals, the row-block index in each sheet.
    const auto rebase = [](RecordAt &r, qsizetype delta) {
        if (r.Id == kExtSst)
            for (qsizetype at = 2; at + 8 <= r.Body.size(); at += 8)
                Put32(r.Body, at, static_cast<uint32_t>(Get32(r.Body, at) + delta));
        if (r.Id == kIndex && r.Body.size() >= 16) {
            if (Get32(r.Body, 12) != 0)
                Put32(r.Body, 12, static_cast<uint32_t>(Get32(r.Body, 12) + delta));
            for (qsizetype at = 16; at + 4 <= r.Body.size(); at += 4)
                Put32(r.Body, at, static_cast<uint32_t>(Get32(r.Body, at) + delta));
        }
    };
    qsizetype position = 0;
    for (RecordAt &r : out) {
        rebase(r, position - r.Position);
        position += 4 + r.Body.size();
    }

    // The sheets after the globals in list order: the new one built, the
    // others copied (their positions moved along).
    const int total = static_cast<int>(sheets.size()) + (insert ? 1 : 0);
    const int newIndex = insert ? 0 : replaced;
    std::vector<std::vector<RecordAt> *> order;
    const QByteArray built = Worksheet(sheet, activeSheet == newIndex, static_cast<unsigned>(cellXf));
    for (int i = 0, old = 0; i < total; ++i) {
        if (i == newIndex) {
            order.push_back(nullptr);
            if (!insert)
                ++old;
        } else {
            order.push_back(&sheets[static_cast<size_t>(old++)].Records);
        }
    }
    std::vector<qsizetype> starts;
    for (const std::vector<RecordAt> *records : order) {
        starts.push_back(position);
        position += records ? Join(*records).size() : built.size();
    }
    int entry = 0;
    for (RecordAt &r : out)
        if (r.Id == kBoundSheet)
            Put32(r.Body, 0, static_cast<uint32_t>(starts[static_cast<size_t>(entry++)]));
    QByteArray result = Join(out);
    for (size_t i = 0; i < order.size(); ++i) {
        if (!order[i]) {
            result.append(built);
            continue;
        }
        const qsizetype delta = starts[i] - order[i]->front().Position;
        for (RecordAt &r : *order[i])
            rebase(r, delta);
        result.append(Join(*order[i]));
    }
    book->Data = result;
    return CompoundDocument(streams, rootClassId, refusal);
}

} // namespace platform
