// The depth-file editor on a large file: about 100,000 lines of a long survey
// (depth readings with a comment and header line now and then). Reported per
// benchmark: wall time, and for the first read the heap the grid holds per
// line (malloc's bytes in use, chunk overhead included, once the grid is
// filled; the file's bytes, which the grid keeps, included), next to the
// file's own bytes per line.
//
//   dellmoor_file_bench
#include "dellmoor/core/DepthGridReader.h"
#include "dellmoor/core/DepthGridWriter.h"
#include "lib/common/Dialogs.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <memory>

namespace {

constexpr int kLines = 100000;

QByteArray LargeFile()
{
    QByteArray text = ":SN QX400123\r\n:FW r9 V1.500\r\n:SW 1765699200 (2025-12-14 09:00:00) (GMT 2025-12-14 08:00:00)\r\nHN "
                      "LONGHOLE\r\n";
    for (int i = 0, lines = 4; lines < kLines; ++i, ++lines) {
        const QByteArray time = QByteArray::number(1765702800 + 5 * i);
        if (i % 500 == 499) {
            text += "; operator note " + QByteArray::number(i) + "\r\n";
            ++lines;
        }
        text += "DG " + time + "     " + QByteArray::number(i * 0.5, 'f', 5)
            + " (2025-12-14 10:00:00) (GMT 2025-12-14 09:00:00)\r\n";
    }
    return text;
}

struct LargeFileOnDisk {
    LargeFileOnDisk()
    {
        SetDialogsBuild(DialogsBuild::Dellmoor);
        path = dir.filePath(QStringLiteral("LONGHOLE.dth"));
        QFile file(path);
        bytes = LargeFile();
        if (file.open(QIODevice::WriteOnly))
            file.write(bytes);
    }
    QTemporaryDir dir;
    QString path;
    QByteArray bytes;
};

// malloc's bytes in use: small blocks and the large ones it maps on their own.
size_t HeapInUse()
{
    const struct mallinfo2 info = mallinfo2();
    return info.uordblks + info.hblkhd;
}

LargeFileOnDisk &File()
{
    static LargeFileOnDisk file;
    return file;
}

void BM_FirstRead(benchmark::State &state)
{
    LargeFileOnDisk &file = File();
    double bytesPerLine = 0;
    for (auto _ : state) {
        const size_t heapBefore = HeapInUse();
        auto grid = std::make_unique<TDepthGrid>();
        ReadDepthFile(*grid, file.path);
        state.PauseTiming();
        bytesPerLine = (double(HeapInUse()) - double(heapBefore)) / kLines;
        grid.reset();
        state.ResumeTiming();
    }
    state.counters["heap_bytes_per_line"] = bytesPerLine;
    state.counters["file_bytes_per_line"] = double(file.bytes.size()) / kLines;
}
BENCHMARK(BM_FirstRead)->Unit(benchmark::kMillisecond);

void BM_ReRead(benchmark::State &state)
{
    LargeFileOnDisk &file = File();
    TDepthGrid grid;
    ReadDepthFile(grid, file.path);
    for (auto _ : state)
        ReadDepthFile(grid, file.path);
}
BENCHMARK(BM_ReRead)->Unit(benchmark::kMillisecond);

void BM_SaveAfterOneEdit(benchmark::State &state)
{
    LargeFileOnDisk &file = File();
    TDepthGrid grid;
    ReadDepthFile(grid, file.path);
    TBackupSave save;
    int n = 0;
    for (auto _ : state) {
        // One changed row, so every save writes (a save without a change writes nothing).
        grid.Rows[10].setDepth(double(++n));
        grid.Rows[10].changed = true;
        grid.Rows[10].exactColumn = -1;
        SaveDepthGrid(grid, file.path, save);
    }
}
BENCHMARK(BM_SaveAfterOneEdit)->Unit(benchmark::kMillisecond);

} // namespace
