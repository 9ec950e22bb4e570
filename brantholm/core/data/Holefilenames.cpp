#include "brantholm/core/data/Holefilenames.h"

#include <QDir>
#include <QFileInfo>

QString SafeFileStem(const QString &holeName)
{
    QString stem;
    for (QChar c : holeName) {
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            continue;
        stem += (c == QLatin1Char('/') || c == QLatin1Char('\\')) ? QLatin1Char('_') : c;
    }
    stem.replace(QStringLiteral(".."), QStringLiteral("_"));
    stem = stem.left(MAX_FILE_STEM).trimmed();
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
    if (QFileInfo(path).absolutePath() != QFileInfo(QDir::cleanPath(folder) + QStringLiteral("/x")).absolutePath())
        return {};
    return path;
}
