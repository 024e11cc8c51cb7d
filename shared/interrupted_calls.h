#pragma once
/// The one place where an interrupted system call is repeated: a signal arriving during a call
/// (the break key, a terminal resize) must not turn into a failure. Used by the *_posix.cc files;
/// safe in a signal handler.

#include <cerrno>

namespace tally {

/// Calls `call` until it succeeds (a result of 0 or more) or fails with an errno other than
/// EINTR; returns its last result, errno as the call left it.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

}  // namespace tally
