#include "brantholm/core/data/Holefilenames.h"

#include "platform/FileNames.h"

QString CutFileStem(const QString &stem, int characters, int bytes)
{
    qsizetype end = 0;
    int used = 0;
    while (end < stem.size()) {
        // One character: a surrogate pair stays whole.
        const qsizetype length = stem.at(end).isHighSurrogate() && end + 1 < stem.size() ? 2 : 1;
        const int size = static_cast<int>(platform::FileNameBytes(stem.mid(end, length)).size());
        if (end + length > characters || used + size > bytes)
            break;
        used += size;
        end += length;
    }
    return stem.left(end);
}

QString SafeFileStem(const QString &holeName)
{
    QString stem;
    for (QChar c : holeName) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        stem += (c == QLatin1Char('/') || c == QLatin1Char('\\')) ? QLatin1Char('_') : c;
    }
    stem.replace(QStringLiteral(".."), QStringLiteral("_"));
    stem = CutFileStem(stem, MAX_FILE_STEM, MAX_FILE_STEM_BYTES).trimmed();
    if (stem.isEmpty() || stem == QStringLiteral("."))
        stem = QStringLiteral("_");
    return stem;
}

QString ResultFilePath(const QString &dataDirectory, const QString &holeName, const QString &extension)
{
    if (dataDirectory.isEmpty())
        return {};
    QString folder = dataDirectory;
    if (!folder.endsWith(QLatin1Char('/')))
        folder += QLatin1Char('/');
    const QString path = folder + SafeFileStem(holeName) + extension;
    if (platform::FolderOf(platform::AbsoluteFileName(path))
        != platform::FolderOf(platform::AbsoluteFileName(folder + QStringLiteral("x"))))
        return {};
    return path;
}
