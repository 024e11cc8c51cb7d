#include <sys/inotify.h>
#include <unistd.h>

#include <cstddef>

#include "support/open_watch.h"

namespace tally::testing {

OpenWatch::OpenWatch(const std::string& path) : fd_(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
  if (fd_ >= 0) watch_ = ::inotify_add_watch(fd_, path.c_str(), IN_OPEN);
}

OpenWatch::~OpenWatch() {
  if (fd_ >= 0) ::close(fd_);
}

int OpenWatch::opens() {
  alignas(inotify_event) char events[4096];
  int count = 0;
  for (;;) {
    const ssize_t n = ::read(fd_, events, sizeof events);
    if (n <= 0) return count;
    for (std::size_t at = 0; at < static_cast<std::size_t>(n);) {
      const auto* event = reinterpret_cast<const inotify_event*>(events + at);
      if ((event->mask & IN_OPEN) != 0) ++count;
      at += sizeof(inotify_event) + event->len;
    }
  }
}

}  // namespace tally::testing
