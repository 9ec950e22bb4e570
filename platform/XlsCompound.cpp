// The compound document container of workbooks: a flat root holding streams.
// Streams below the cut-off size live in the mini stream (64-byte sectors
// kept inside the root entry's own stream), larger ones in 512-byte sectors.
#include "platform/XlsFormat.h"

#include <algorithm>
#include <functional>

namespace platform::xls {

namespace {

// Special chain values: end of a chain, a free sector, and a sector of the allocation table;
// kNoStream marks an absent tree link.
constexpr uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr uint32_t kFreeSector = 0xFFFFFFFF;
constexpr uint32_t kFatSector = 0xFFFFFFFD;
constexpr uint32_t kNoStream = 0xFFFFFFFF;
constexpr uint32_t kSector = 512;
constexpr uint32_t kMiniSector = 64;
constexpr uint32_t kMiniCutOff = 4096;
// The header holds 109 allocation table sector numbers and this writer uses no others, which caps
// its output size.
constexpr uint32_t kHeaderFatSlots = 109;
constexpr int kEntry = 128;

// Whole sectors for `bytes`, rounded up: 100 bytes take two 64-byte sectors, and 0 bytes take
// none.
uint32_t SectorsFor(qsizetype bytes, uint32_t sector)
{
    return static_cast<uint32_t>((bytes + sector - 1) / sector);
}

struct Entry {
    QString Name;
    unsigned Type = 2;
    uint32_t Left = kNoStream, Right = kNoStream, Child = kNoStream;
    uint32_t Start = kEndOfChain;
    uint32_t Size = 0;
    QByteArray ClassId;
};

// Serialises one 128-byte entry in this order: the name, cut to 31 characters so it and a closing
// zero fit 64 bytes; its length in bytes with that zero ("Workbook" gives 18, an empty name 0);
// the type; the colour; the tree links; a 16-byte class (zeros unless 16 bytes are given); then
// start and size at offsets 116 and 120.
QByteArray EntryBytes(const Entry &e)
{
    Bytes b;
    b.Utf16(e.Name.left(31));
    b.Zero(64 - static_cast<int>(b.Data.size()));
    b.U16(e.Name.isEmpty() ? 0 : static_cast<unsigned>((std::min<qsizetype>(e.Name.size(), 31) + 1) * 2));
    b.U8(e.Type);
    b.U8(1); // black
    b.U32(e.Left);
    b.U32(e.Right);
    b.U32(e.Child);
    b.Data.append(e.ClassId.size() == 16 ? e.ClassId : QByteArray(16, '\0'));
    b.Zero(4 + 8 + 8);
    b.U32(e.Start);
    b.U32(e.Size);
    b.U32(0);
    return b.Data;
}

// Directory order: shorter names first, then by upper-case text.
bool NameBefore(const QString &a, const QString &b)
{
    // So "Book" sorts before "Workbook", and names of equal length compare ignoring case.
    if (a.size() != b.size())
        return a.size() < b.size();
    return a.toUpper() < b.toUpper();
}

} // namespace

QByteArray CompoundDocument(const std::vector<Stream> &streams, const QByteArray &rootClassId, QString *error)
{
    // Entry 0 is the root; entry i + 1 describes streams[i].
    std::vector<Entry> entries(1 + streams.size());
    entries[0].Name = QStringLiteral("Root Entry");
    entries[0].Type = 5;
    entries[0].ClassId = rootClassId;

    // Sector contents in order: large streams, the mini stream, the mini
    // allocation table, the directory, then the allocation table.
    QByteArray body;
    std::vector<uint32_t> fat;
    // Chains `data` as zero-padded 512-byte sectors; a sector's number is its place in `fat`, and
    // so also its place in `body`. Returns the first sector, or kEndOfChain for empty data: 1000
    // bytes at fat size 3 take sectors 3 and 4, linked 3, 4, end.
    const auto appendChain = [&](const QByteArray &data) {
        const uint32_t first = static_cast<uint32_t>(fat.size());
        const uint32_t count = SectorsFor(data.size(), kSector);
        for (uint32_t i = 0; i < count; ++i)
            fat.push_back(i + 1 < count ? first + i + 1 : kEndOfChain);
        body.append(data);
        body.append(QByteArray(static_cast<qsizetype>(count) * kSector - data.size(), '\0'));
        return count ? first : kEndOfChain;
    };
    QByteArray mini;
    Bytes miniFat;
    for (size_t i = 0; i < streams.size(); ++i) {
        Entry &e = entries[i + 1];
        e.Name = streams[i].Name;
        e.Size = static_cast<uint32_t>(streams[i].Data.size());
        if (e.Size >= kMiniCutOff) {
            e.Start = appendChain(streams[i].Data);
            continue;
        }
        // `mini` is always whole 64-byte sectors, so its size over 64 is the next free mini
        // sector: a 100-byte stream placed at size 128 takes sectors 2 and 3 and 28 padding bytes.
        const uint32_t first = static_cast<uint32_t>(mini.size() / kMiniSector);
        const uint32_t count = SectorsFor(e.Size, kMiniSector);
        for (uint32_t s = 0; s < count; ++s)
            miniFat.U32(s + 1 < count ? first + s + 1 : kEndOfChain);
        mini.append(streams[i].Data);
        mini.append(QByteArray(static_cast<qsizetype>(count) * kMiniSector - e.Size, '\0'));
        e.Start = count ? first : kEndOfChain;
    }
    // The root's start and size describe the mini stream, which is stored as a large chain; with
    // no small stream both stay empty.
    entries[0].Size = static_cast<uint32_t>(mini.size());
    entries[0].Start = appendChain(mini);
    // The mini table is padded with free entries to a full sector; with no small stream it takes
    // no sector.
    while (miniFat.Data.size() % kSector)
        miniFat.U32(kFreeSector);
    const uint32_t miniFatSectors = SectorsFor(miniFat.Data.size(), kSector);
    const uint32_t firstMiniFat = appendChain(miniFat.Data);

    // Directory: a balanced tree of the streams under the root.
    std::vector<uint32_t> order(streams.size());
    for (size_t i = 0; i < order.size(); ++i)
        order[i] = static_cast<uint32_t>(i + 1);
    std::sort(order.begin(), order.end(),
              [&](uint32_t a, uint32_t b) { return NameBefore(entries[a].Name, entries[b].Name); });
    // Each node is the middle of its sorted range: for A, B, C the root's child is B, with A on
    // the left and C on the right.
    std::function<uint32_t(size_t, size_t)> tree = [&](size_t from, size_t to) -> uint32_t {
        if (from >= to)
            return kNoStream;
        const size_t middle = from + (to - from) / 2;
        Entry &node = entries[order[middle]];
        node.Left = tree(from, middle);
        node.Right = tree(middle + 1, to);
        return order[middle];
    };
    entries[0].Child = tree(0, order.size());
    QByteArray directory;
    for (const Entry &e : entries)
        directory.append(EntryBytes(e));
    // Type 0 entries with empty names fill the last directory sector.
    while (directory.size() % kSector)
        directory.append(EntryBytes(Entry{QString(), 0}));
    const uint32_t firstDirectory = appendChain(directory);

    // The table must also map its own sectors, so this finds the least count with count * 128 ≥
    // used + count; 200 used sectors need 2, as 128 < 201 but 256 ≥ 202.
    const uint32_t used = static_cast<uint32_t>(fat.size());
    uint32_t fatSectors = 1;
    while (fatSectors * (kSector / 4) < used + fatSectors)
        ++fatSectors;
    if (fatSectors > kHeaderFatSlots) {
        if (error)
            *error = QStringLiteral("The workbook is too large");
        return {};
    }
    // Table sectors come last and mark themselves; the rest of the final one is free.
    for (uint32_t i = 0; i < fatSectors; ++i)
        fat.push_back(kFatSector);
    fat.resize(fatSectors * (kSector / 4), kFreeSector);

    // This writes the header; the reader turns the 9 into 512-byte sectors and requires the 6 at
    // offset 32.
    Bytes out;
    out.Data.append("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8);
    out.Zero(16);
    out.U16(0x003E);
    out.U16(0x0003);
    out.U16(0xFFFE);
    out.U16(9);
    out.U16(6);
    out.Zero(6);
    out.U32(0);
    out.U32(fatSectors);
    out.U32(firstDirectory);
    out.U32(0);
    out.U32(kMiniCutOff);
    out.U32(miniFatSectors ? firstMiniFat : kEndOfChain);
    out.U32(miniFatSectors);
    // There is no extra chain of table sectors, because all of them fit the header's slots.
    out.U32(kEndOfChain);
    out.U32(0);
    for (uint32_t i = 0; i < kHeaderFatSlots; ++i)
        out.U32(i < fatSectors ? used + i : kFreeSector);
    out.Data.append(body);
    for (uint32_t next : fat)
        out.U32(next);
    return out.Data;
}

bool ReadCompoundDocument(const QByteArray &file, std::vector<Stream> &streams, QByteArray &rootClassId,
                          bool &hasStorages, QString *error)
{
    // On failure `streams` may still hold streams read before the damaged entry.
    streams.clear();
    hasStorages = false;
    const auto fail = [error](const char *reason) {
        if (error)
            *error = QString::fromLatin1(reason);
        return false;
    };
    if (file.size() < 512 || !file.startsWith(QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8)))
        return fail("not an Excel 97-2003 workbook");
    const unsigned shift = Get16(file, 30);
    if ((shift != 9 && shift != 12) || Get16(file, 32) != 6)
        return fail("the workbook's container is damaged");
    const uint32_t sector = 1u << shift;
    const uint32_t perSector = sector / 4;
    // Only whole sectors are read: a file cut inside its last one is damaged.
    const qsizetype sectorCount = (file.size() - sector) / sector;
    // Sector s begins at (s + 1) * sector, the header taking the first sector's room: a 2048-byte
    // file of 512-byte sectors has sectors 0 to 2.
    const auto sectorAt = [&](uint32_t s) -> qsizetype {
        return s < sectorCount ? static_cast<qsizetype>(s + 1) * sector : -1;
    };

    // The allocation table, through the header's slots and the extra chain.
    std::vector<uint32_t> fatSectors;
    const uint32_t fatCount = Get32(file, 44);
    for (uint32_t i = 0; i < kHeaderFatSlots && fatSectors.size() < fatCount; ++i)
        fatSectors.push_back(Get32(file, 76 + 4 * i));
    // The rest come from an extra chain at offset 68, each sector listing perSector - 1 numbers
    // and ending with the next sector; `guard` fails a chain that loops.
    for (uint32_t extra = Get32(file, 68), guard = 0; fatSectors.size() < fatCount && extra < kFatSector; ++guard) {
        const qsizetype at = sectorAt(extra);
        if (at < 0 || guard > sectorCount)
            return fail("the workbook's container is damaged");
        for (uint32_t i = 0; i + 1 < perSector && fatSectors.size() < fatCount; ++i)
            fatSectors.push_back(Get32(file, at + 4 * i));
        extra = Get32(file, at + 4 * (perSector - 1));
    }
    std::vector<uint32_t> fat;
    for (uint32_t s : fatSectors) {
        const qsizetype at = sectorAt(s);
        if (at < 0)
            return fail("the workbook's container is damaged");
        for (uint32_t i = 0; i < perSector; ++i)
            fat.push_back(Get32(file, at + 4 * i));
    }
    // A chain of sectors of `size` bytes, read whole from `from`; false on a
    // broken chain or one reaching a sector already read (a loop, or chains
    // crossing: every sector belongs to one stream only).
    std::vector<bool> fatUsed(fat.size());
    // Appends `size` bytes per sector, found by `place`; a sector outside the file or past the
    // table ends the read with false.
    const auto readChain = [](uint32_t start, const std::vector<uint32_t> &table, std::vector<bool> &used,
                              uint32_t size, const std::function<qsizetype(uint32_t)> &place, const QByteArray &from,
                              QByteArray &into) {
        into.clear();
        for (uint32_t s = start; s != kEndOfChain; s = table[s]) {
            const qsizetype at = place(s);
            if (at < 0 || s >= table.size() || used[s])
                return false;
            used[s] = true;
            into.append(from.constData() + at, size);
        }
        return true;
    };
    QByteArray directory;
    if (!readChain(Get32(file, 48), fat, fatUsed, sector, sectorAt, file, directory) || directory.size() < kEntry)
        return fail("the workbook's container is damaged");
    QByteArray miniFatBytes;
    // The mini table is read only when offset 60 names one; its length comes from its chain.
    if (Get32(file, 60) != kEndOfChain && !readChain(Get32(file, 60), fat, fatUsed, sector, sectorAt, file, miniFatBytes))
        return fail("the workbook's container is damaged");
    std::vector<uint32_t> miniFat;
    for (qsizetype i = 0; i + 4 <= miniFatBytes.size(); i += 4)
        miniFat.push_back(Get32(miniFatBytes, i));
    // Every entry's name fits its 64 bytes (32 UTF-16 characters with the
    // closing zero); the first entry is the root.
    for (qsizetype at = 0; at + kEntry <= directory.size(); at += kEntry)
        if (Get16(directory, at + 64) > 64 || Get16(directory, at + 64) % 2)
            return fail("the workbook's container is damaged");
    if (directory[66] != 5)
        return fail("the workbook's container is damaged");
    QByteArray miniStream;
    // The mini stream is the root's chain, kept in whole sectors; the root's size does not cut it.
    if (!readChain(Get32(directory, 116), fat, fatUsed, sector, sectorAt, file, miniStream))
        return fail("the workbook's container is damaged");
    rootClassId = directory.mid(80, 16);
    // The cut-off comes from the file, not the 4096 this writer uses.
    const uint32_t cutOff = Get32(file, 56);
    const auto inMini = [&](uint32_t s) -> qsizetype {
        const qsizetype at = static_cast<qsizetype>(s) * kMiniSector;
        return at + kMiniSector <= miniStream.size() ? at : -1;
    };
    std::vector<bool> miniUsed(miniFat.size());

    // Storages are only noted; empty and other non-stream entries are skipped, so streams come
    // back in directory order.
    for (qsizetype at = kEntry; at + kEntry <= directory.size(); at += kEntry) {
        const unsigned type = static_cast<unsigned char>(directory[at + 66]);
        if (type == 1)
            hasStorages = true;
        if (type != 2)
            continue;
        // The length counts a closing zero: 18 bytes give 8 characters.
        const unsigned nameBytes = Get16(directory, at + 64);
        Stream stream;
        for (unsigned i = 0; i + 2 < nameBytes; i += 2)
            stream.Name.append(QChar(static_cast<char16_t>(Get16(directory, at + i))));
        const uint32_t start = Get32(directory, at + 116);
        const uint32_t size = Get32(directory, at + 120);
        // Mini sectors are read from the mini stream, not the file. An empty
        // stream's start is not looked at (some writers leave it 0).
        const bool ok = size == 0 ||
                        size < cutOff
                            ? readChain(start, miniFat, miniUsed, kMiniSector, inMini, miniStream, stream.Data)
                            : readChain(start, fat, fatUsed, sector, sectorAt, file, stream.Data);
        // Whole sectors are read, so the data is cut to size: a 100-byte stream reads 128 bytes
        // and keeps 100.
        if (!ok || stream.Data.size() < size)
            return fail("the workbook's container is damaged");
        stream.Data.truncate(size);
        streams.push_back(std::move(stream));
    }
    return true;
}

} // namespace platform::xls
