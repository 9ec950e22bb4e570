#pragma once
// A folder handed to Qt's own file calls (a local socket's folder, the copy
// of Qt's settings), which decode the name: a folder named in no UTF-8 is
// held open for the run and named through its descriptor instead.
#include <QString>

namespace platform {

// `folder` as Qt reaches it: itself when Qt's encoding gives its bytes back,
// else "/proc/self/fd/n" of the folder held open from the first call for the
// same name on; "" when such a folder cannot be opened.
QString FolderForQt(const QString &folder);

// Lets a folder held by FolderForQt go (the folder is about to be removed).
void LetFolderForQtGo(const QString &folder);

} // namespace platform
