/*
 * Reads a firmware file into fixed-length blocks for the loader, and refuses the whole file unless
 * every line has the exact length. Each line ending in LF or CR LF is stored as its characters
 * plus a single LF, so every block is exactly blockSize bytes. On any refusal, `problem` gets a
 * message and `Blocks` is left empty, so a caller never sees part of a file.
 */
#include "fenwray/core/FirmwareFile.h"

#include "platform/FileNames.h"
#include "platform/InputFile.h"

#include <QFile>

namespace {

QString Refusal(const QString &path, const QString &what)
{
    return QStringLiteral("The firmware file ") + platform::LastPartOf(path) + QStringLiteral(" cannot be sent: ")
        + what + QStringLiteral(" Nothing was sent to the instrument.");
}

} // namespace

FirmwareRead ReadFirmwareFile(const QString &path, int32_t blockSize, TFirmwareFile *file, QString *problem)
{
    // Emptied first, so a CannotOpen return also leaves no blocks from an earlier read.
    file->Blocks.clear();
    QFile in(path);
    if (!OpenInputFile(in, FIRMWARE_FILE, problem))
        return FirmwareRead::CannotOpen;
    const QByteArray bytes = in.readAll();
    if (in.error() != QFileDevice::NoError) {
        *problem = in.errorString();
        return FirmwareRead::CannotOpen;
    }

    // Example: a blockSize of 3 reads "AB\r\nCD\n" as the blocks "AB\n" and "CD\n". In the first
    // line the CR before the feed at index 3 is dropped, leaving 2 characters; the next line then
    // starts at index 4.
    const qsizetype lineLength = blockSize - 1; // characters before the line feed
    qsizetype start = 0;
    int32_t lineNumber = 0;
    while (start < bytes.size()) {
        ++lineNumber;
        const qsizetype feed = bytes.indexOf('\n', start);
        if (feed < 0) {
            *problem = Refusal(path, QStringLiteral("line %1 has no line end (the file is cut short).").arg(lineNumber));
            // Blocks already taken are dropped, so a refused file yields none.
            file->Blocks.clear();
            return FirmwareRead::BadShape;
        }
        qsizetype end = feed;
        if (end > start && bytes[end - 1] == '\r')
            --end;
        if (end - start != lineLength) {
            *problem = Refusal(path, QStringLiteral("line %1 holds %2 characters; every line must hold %3.")
                                         .arg(lineNumber)
                                         .arg(end - start)
                                         .arg(lineLength));
            file->Blocks.clear();
            return FirmwareRead::BadShape;
        }
        file->Blocks.append(bytes.mid(start, lineLength) + '\n');
        start = feed + 1;
    }
    // An empty file never enters the loop and is refused here.
    if (file->Blocks.isEmpty()) {
        *problem = Refusal(path, QStringLiteral("it holds no data."));
        return FirmwareRead::BadShape;
    }
    return FirmwareRead::Read;
}
