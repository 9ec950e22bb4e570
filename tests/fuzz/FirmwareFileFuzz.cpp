// Fuzzing the firmware loader's file reader: the first two bytes are the block
// size the user typed (any 16-bit value, negative ones too), the rest is the
// firmware file. Nothing may crash or hang, and a file read whole must hold
// blocks of exactly the block size, each ending with its line feed.
#include "FuzzFiles.h"
#include "fenwray/core/FirmwareFile.h"

#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const auto blockSize = static_cast<int16_t>(static_cast<uint16_t>(data[0] << 8 | data[1]));
    const QString path = fuzz::WriteInput(QStringLiteral("F.gbl"), data + 2, size - 2);
    TFirmwareFile file;
    QString problem;
    if (ReadFirmwareFile(path, blockSize, &file, &problem) == FirmwareRead::Read) {
        if (file.Blocks.isEmpty())
            std::abort();
        for (const QByteArray &block : file.Blocks)
            if (block.size() != blockSize || !block.endsWith('\n'))
                std::abort();
    }
    return 0;
}
