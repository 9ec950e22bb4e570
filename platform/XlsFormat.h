#pragma once
// Pieces of the workbook format shared by the writer and the merge: little-
// endian record building, the worksheet substream, and the compound document
// (the file container of the streams). Used only inside platform/.
#include "platform/XlsWriter.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <vector>

namespace platform::xls {

class Bytes {
public:
    QByteArray Data;
    void U8(unsigned v) { Data.append(static_cast<char>(v & 0xFF)); }
    void U16(unsigned v)
    {
        U8(v);
        U8(v >> 8);
    }
    void U32(uint32_t v)
    {
        U16(v & 0xFFFF);
        U16(v >> 16);
    }
    void F64(double v);
    void Utf16(const QString &text);
    void Zero(int count) { Data.append(count, '\0'); }
};

inline unsigned Get16(const QByteArray &data, qsizetype at)
{
    return static_cast<unsigned char>(data[at]) | static_cast<unsigned>(static_cast<unsigned char>(data[at + 1])) << 8;
}
inline uint32_t Get32(const QByteArray &data, qsizetype at) { return Get16(data, at) | uint32_t{Get16(data, at + 2)} << 16; }
inline void Put16(QByteArray &data, qsizetype at, unsigned v)
{
    data[at] = static_cast<char>(v & 0xFF);
    data[at + 1] = static_cast<char>((v >> 8) & 0xFF);
}
inline void Put32(QByteArray &data, qsizetype at, uint32_t v)
{
    Put16(data, at, v & 0xFFFF);
    Put16(data, at + 2, v >> 16);
}

// BIFF8 record ids.
enum : unsigned {
    kBof = 0x0809,
    kEof = 0x000A,
    kCodePage = 0x0042,
    kWindow1 = 0x003D,
    kDateMode = 0x0022,
    kFont = 0x0031,
    kXf = 0x00E0,
    kStyle = 0x0293,
    kBoundSheet = 0x0085,
    kDimensions = 0x0200,
    kNumber = 0x0203,
    kLabel = 0x0204,
    kWindow2 = 0x023E,
    kFilePass = 0x002F,
    kExternSheet = 0x0017,
    kSupBook = 0x01AE,
    kName = 0x0018,
    kTabId = 0x013D,
    kExtSst = 0x00FF,
    kIndex = 0x020B,
    kContinue = 0x003C,
};
inline constexpr int kMaxRecordData = 8224;

void Record(Bytes &out, unsigned id, const QByteArray &body);

// A worksheet substream holding `sheet`'s cells in the cell format `xf`;
// `active`: the sheet shown when the workbook opens.
QByteArray Worksheet(const XlsSheet &sheet, bool active, unsigned xf);

// The sheet list entry of a worksheet starting at `offset` in the stream.
QByteArray BoundSheet(uint32_t offset, const QString &name);

bool ValidSheetName(const QString &name);

// One stream of a compound document (directly under its root).
struct Stream {
    QString Name;
    QByteArray Data;
};

// The compound document holding `streams`; `rootClassId` is the 16-byte
// class of the root entry (zeros when empty). Empty, with `error` set, when
// it would be too large.
QByteArray CompoundDocument(const std::vector<Stream> &streams, const QByteArray &rootClassId, QString *error);

// The streams of the compound document `file`. False, with `error` set, when
// it is no compound document or is damaged; `hasStorages` tells whether it
// holds storages (folders: macros, embedded objects), which are not read.
bool ReadCompoundDocument(const QByteArray &file, std::vector<Stream> &streams, QByteArray &rootClassId,
                          bool &hasStorages, QString *error);

// Whether `file` is a workbook our own reader takes apart: a compound
// document that reads completely and holds a workbook stream (BIFF8
// "Workbook" or BIFF5 "Book") beginning with a complete globals substream.
// False, with `reason` set, otherwise.
bool CheckWorkbook(const QByteArray &file, QString *reason);

} // namespace platform::xls
