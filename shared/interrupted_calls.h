#pragma once
/// The one place where an interrupted system call is repeated: a signal arriving during a call
/// (the break key, a terminal resize), or a network or FUSE file system giving EINTR, must not
/// turn into a failure. Used by the *_posix.cc and *_linux.cc files; safe in a signal handler.
/// Every call that may sleep goes through it, except close (on Linux the handle is gone even
/// when close reports EINTR, so it is never repeated) and the signal handlers' tcsetattr (made
/// once: give_back in terminal_posix.cc says why) and unlinkat (remove_pending_temporary_files).

#include <cerrno>
#include <type_traits>

namespace tally {

/// Calls `call` until it succeeds or fails with an errno other than EINTR; returns its last
/// result, errno as the call left it. A number succeeds when it is 0 or more; a pointer (opendir,
/// readdir, getcwd) when it is not null, and as a null pointer need not set errno (readdir at
/// the end of a directory), errno is 0 before each attempt.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    if constexpr (std::is_pointer_v<decltype(call())>) {
      errno = 0;
      auto result = call();
      if (result != nullptr || errno != EINTR) return result;
    } else {
      auto result = call();
      if (result >= 0 || errno != EINTR) return result;
    }
  }
}

}  // namespace tally
