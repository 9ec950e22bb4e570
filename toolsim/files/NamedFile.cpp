/*
 * Reads a file whole and writes a file's name as a line, both going by the bytes of the name that
 * platform/FileNames.h gives rather than by its text.
 */
#include "toolsim/files/NamedFile.h"

#include "platform/FileNames.h"

#include <QFile>

namespace toolsim {

bool ReadNamedFile(const QString &name, const TInputFileKind &kind, QByteArray *bytes, QString *reason)
{
    QFile file(name);
    if (!OpenInputFile(file, kind, reason))
        return false;
    *bytes = file.readAll();
    // A read that fails partway leaves its bytes in `*bytes` but still returns false with the
    // device's reason.
    if (file.error() != QFileDevice::NoError) {
        *reason = file.errorString();
        return false;
    }
    return true;
}

void WriteNameLine(QTextStream &out, const QString &name)
{
    if (QIODevice *device = out.device()) {
        // Flushing first puts text queued earlier ahead of the name's raw bytes, which go to the
        // device directly and skip the stream.
        out.flush();
        device->write(platform::FileNameBytes(name) + '\n');
        if (auto *file = qobject_cast<QFileDevice *>(device))
            file->flush();
    } else {
        out << name << '\n';
    }
}

} // namespace toolsim
