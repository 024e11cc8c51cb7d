#pragma once
// A second process that holds the write lock of a file, as a live run holds the lock of its
// temporary file, until release() or the object's end. POSIX only (lock_holder_posix.cc).

#include <sys/types.h>

#include <string>

namespace tally::testing {

class LockHolder {
 public:
  /// Starts the process and waits until it holds the lock of `path` (or has failed to take it).
  explicit LockHolder(const std::string& path);
  ~LockHolder();
  LockHolder(const LockHolder&) = delete;
  LockHolder& operator=(const LockHolder&) = delete;

  /// Whether the process took the lock.
  bool locked() const { return locked_; }
  /// Lets the process end, and so release the lock; waits for it.
  void release();

 private:
  pid_t pid_ = -1;
  int release_[2] = {-1, -1};
  bool locked_ = false;
};

}  // namespace tally::testing
