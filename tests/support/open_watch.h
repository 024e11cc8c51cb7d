#pragma once
// Counts the opens of one file by any process (inotify's IN_OPEN), from the watch's making on: a
// test proves with it that a program never opened a pipe or a device it was pointed at. Looking
// at an entry without opening its object (O_PATH) is no open. Linux only (open_watch_linux.cc).

#include <string>

namespace tally::testing {

class OpenWatch {
 public:
  /// Watches the object `path` names (a link followed).
  explicit OpenWatch(const std::string& path);
  ~OpenWatch();
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;

  /// Whether the watch could be set up.
  bool watching() const { return watch_ >= 0; }
  /// The opens since the last call (or the making): the system queues each as it happens, so a
  /// program that has ended has told every open it made.
  int opens();

 private:
  int fd_ = -1;
  int watch_ = -1;
};

}  // namespace tally::testing
