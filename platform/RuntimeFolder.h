#pragma once
// The per-user runtime folder (sockets, lock files). Desktop sessions set
// XDG_RUNTIME_DIR; a program started from a plain shell, a cron job or a
// service may have none, and Qt would then warn on standard error and pick a
// folder of its own. Each program calls this before creating its application
// object: it sets XDG_RUNTIME_DIR to a private folder (owner only) under the
// temporary folder when the variable is unset or names no usable folder.
namespace platform {

void EnsureRuntimeFolder();

} // namespace platform
