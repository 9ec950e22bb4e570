#pragma once
// The per-user runtime folder (sockets, lock files). Desktop sessions set
// XDG_RUNTIME_DIR; a program started from a plain shell, a cron job or a
// service may have none, and Qt would then warn on standard error and pick a
// folder of its own.
//
// Every folder taken here belongs to this user alone (owned by the user,
// mode 0700, not a link, checked after it is made) and is the same one at
// every start: another user cannot take it, and two starts of one user
// always meet in it, so the one-instance rule holds.
#include <QString>

namespace platform {

// Called before the application object: when XDG_RUNTIME_DIR is unset or
// names no private folder, sets it to the first private one of
// /run/user/<uid>, $TMPDIR/runtime-<uid> and ~/.cache/vortrel/runtime-<host>
// (the last two made when missing). When none can be had the variable is
// left as it was (PrivateRunFolder tells why).
void EnsureRuntimeFolder();

// The folder of the programs' sockets and instance locks: $VORTREL_ROOT/run
// when VORTREL_ROOT is set and that folder is (or can be made) this user's
// own, else "vortrel" in the runtime folder. Empty when there is none;
// `problem` then says why in one line.
QString PrivateRunFolder(QString *problem = nullptr);

} // namespace platform
