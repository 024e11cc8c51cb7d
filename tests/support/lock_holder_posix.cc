/*
 * Two pipes tie the forked child to its parent: one byte on the first reports whether the lock was
 * taken, and closing the second lets the child exit.
 */
#include "support/lock_holder.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

namespace tally::testing {

LockHolder::LockHolder(const std::string& path) {
  int ready[2];
  if (::pipe(ready) != 0 || ::pipe(release_) != 0) return;
  pid_ = ::fork();
  if (pid_ == 0) {
    ::close(release_[1]);
    ::close(ready[0]);
    const int fd = ::open(path.c_str(), O_WRONLY);
    flock lock{};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    const char ok = fd >= 0 && ::fcntl(fd, F_OFD_SETLK, &lock) == 0 ? 'y' : 'n';
    (void)!::write(ready[1], &ok, 1);
    char byte;
    (void)!::read(release_[0], &byte, 1);  // until the parent closes its end
    ::_exit(0);
  }
  ::close(ready[1]);
  ::close(release_[0]);
  char ok = 'n';
  locked_ = ::read(ready[0], &ok, 1) == 1 && ok == 'y';
  ::close(ready[0]);
}

LockHolder::~LockHolder() {
  release();
}

void LockHolder::release() {
  // There is nothing to wait for when no child was started or an earlier call has already reaped
  // it, so the destructor may follow release().
  if (pid_ <= 0) return;
  ::close(release_[1]);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  pid_ = -1;
}

}  // namespace tally::testing
