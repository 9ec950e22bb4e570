#pragma once
// Opening a document or web address with the desktop's handler (the shell's
// "open"). The address is passed as a URL, never through a shell.
#include <QString>

namespace platform {

// Opens a local file; false when it does not exist or no handler took it.
bool OpenDocument(const QString &path);
// Opens a web address ("https://..." or a bare host name).
bool OpenWebAddress(const QString &address);

} // namespace platform
