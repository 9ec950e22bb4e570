/*
 * Copies the shipped "*.ini" parameter templates from the build's templates folder into a test's
 * folder, creating that folder first.
 */
#include "support/ParameterTemplates.h"

#include <QDir>
#include <QFile>

namespace testing_support {

void CopyParameterTemplates(const QString &folder)
{
    QDir().mkpath(folder);
    const QDir templates(QStringLiteral(VORTREL_TEMPLATES_DIR));
    for (const QString &name : templates.entryList({QStringLiteral("*.ini")}))
        QFile::copy(templates.filePath(name), folder + QLatin1Char('/') + name);
}

} // namespace testing_support
