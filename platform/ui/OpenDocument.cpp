/*
 * Hands a local file or a web address to the desktop's default handler.
 */
#include "platform/ui/OpenDocument.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QUrl>

namespace platform {

bool OpenDocument(const QString &path)
{
    // A missing file fails here instead of being passed to the handler.
    if (!QFileInfo(path).exists())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()));
}

bool OpenWebAddress(const QString &address)
{
    const QUrl url = QUrl::fromUserInput(address);
    // Only http and https addresses are opened; fromUserInput turns a bare host name into one.
    if (!url.isValid() || (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")))
        return false;
    return QDesktopServices::openUrl(url);
}

} // namespace platform
