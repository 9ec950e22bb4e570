#pragma once
// The firmware file the loader sends: text lines, each ended by a line feed
// (CR LF or LF on disk), each exactly one block long with its line end. The
// loader sends every line with a single line feed as one block, so its shape
// is checked whole before anything goes to the tool.
#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

struct TFirmwareFile {
    QList<QByteArray> Blocks; // each line with its line feed, BlockSize characters
};

enum class FirmwareRead { Read, CannotOpen, BadShape };

// Reads `path` into blocks of `blockSize` characters. CannotOpen (with
// `problem` saying why: missing, not a regular file, too large to be a
// firmware file, platform/InputFile.h) when the file cannot be read; BadShape (with `problem` saying what is wrong) when it holds
// no line, a line of another length, or characters after its last line end.
FirmwareRead ReadFirmwareFile(const QString &path, int32_t blockSize, TFirmwareFile *file, QString *problem);
