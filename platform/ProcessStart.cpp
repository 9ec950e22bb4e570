/*
 * Ignores SIGXFSZ, so oversized writes fail with EFBIG instead of ending the process.
 */
#include "platform/ProcessStart.h"

#include <csignal>

namespace platform {

void StartProcess()
{
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    ::sigaction(SIGXFSZ, &ignore, nullptr);
}

} // namespace platform
