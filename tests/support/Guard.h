#pragma once
// How long a test waits at most for anything: it bounds a wait that would
// otherwise hang, never the expected length of one.
namespace testing_support {

inline constexpr int kGuardMs = 60000;

} // namespace testing_support
