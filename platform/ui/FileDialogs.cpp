/*
 * Holds open a folder whose name Qt cannot reach by decoding it and gives the dialog a
 * /proc/self/fd alias for it; Chosen maps names under the alias back to the folder's own name, and
 * the destructor closes the descriptor.
 */
#include "platform/ui/FileDialogs.h"

#include "platform/FileNames.h"

#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace platform {

DialogFolder::DialogFolder(const QString &start, bool isFolder)
    : shown_(start)
{
    // A name whose bytes equal Qt's encoding of it is reachable as it is: no alias, and Chosen
    // passes names through.
    if (start.isEmpty() || FileNameBytes(start) == QFile::encodeName(start))
        return;
    const QString absolute = AbsoluteFileName(start);
    folder_ = isFolder ? absolute : QFileInfo(absolute).path();
    fd_ = ::open(FileNameBytes(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // If the folder cannot be opened, the dialog gets the start name unchanged.
    if (fd_ < 0)
        return;
    alias_ = QStringLiteral("/proc/self/fd/%1").arg(fd_);
    shown_ = isFolder ? alias_ : alias_ + QLatin1Char('/') + QFileInfo(absolute).fileName();
}

DialogFolder::~DialogFolder()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString DialogFolder::Chosen(const QString &name) const
{
    if (alias_.isEmpty())
        return name;
    if (name == alias_)
        return folder_;
    // Requiring the '/' keeps alias /proc/self/fd/1 from matching /proc/self/fd/12/x.
    if (name.startsWith(alias_ + QLatin1Char('/')))
        return folder_ + name.mid(alias_.size());
    return name;
}

} // namespace platform
