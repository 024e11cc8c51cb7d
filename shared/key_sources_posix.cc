#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include "shared/interrupted_calls.h"
#include "shared/key_sources_posix.h"

namespace tally {
namespace {

// Waits until `fd` has input, at most `timeout_ms` (-1: without limit). False on timeout.
bool wait_readable(int fd, int timeout_ms) {
  pollfd p{fd, POLLIN, 0};
  // A failure counts as readable: the read that follows reports it.
  return retry_interrupted([&] { return poll(&p, 1, timeout_ms); }) != 0;
}

// One read, retried after a signal. Returns the count, 0 at the end, -1 on failure.
long read_some(int fd, unsigned char* data, std::size_t size) {
  return retry_interrupted([&] { return read(fd, data, size); });
}

}  // namespace

bool TerminalKeySource::wait_for_input(int timeout_ms) {
  if (wake_fd_ < 0) return timeout_ms < 0 || wait_readable(fd_, timeout_ms);
  for (;;) {
    pollfd p[2] = {{fd_, POLLIN, 0}, {wake_fd_, POLLIN, 0}};
    // After an interruption the signal's wake-up byte is there at once; a wait repeated starts
    // its time again, which only lengthens it.
    const int n = retry_interrupted([&] { return poll(p, 2, timeout_ms); });
    if (n < 0) return true;  // the read that follows reports it
    if (n == 0) return false;
    if (p[1].revents != 0) {
      on_wake_();
      // The wait goes on; an escape sequence's wait starts again, which only lengthens it.
      if (p[0].revents == 0) continue;
    }
    return true;
  }
}

std::optional<Key> TerminalKeySource::next_key() {
  // Keys typed while the program is hidden are held, each with its bell; the wait for the next
  // key goes on (and repaints once the window is large enough again).
  while (keys_.empty() || (holding_ && holding_())) {
    if (!keys_.empty()) {
      keys_.pop_front();
      if (on_held_) on_held_();
      continue;
    }
    // A sequence begun waits only briefly for its next byte: a lone Esc sends nothing more.
    if (decoder_.pending() && !wait_for_input(kEscapeWaitMs)) {
      for (const Key& k : decoder_.timeout()) keys_.push_back(k);
      continue;
    }
    if (!decoder_.pending()) wait_for_input(-1);
    unsigned char bytes[64];
    const long n = read_some(fd_, bytes, sizeof bytes);
    if (n <= 0) {
      for (const Key& k : decoder_.timeout()) keys_.push_back(k);
      if (keys_.empty()) return std::nullopt;
      break;
    }
    for (long i = 0; i < n; ++i) {
      for (const Key& k : decoder_.feed(bytes[i])) keys_.push_back(k);
    }
  }
  const Key k = keys_.front();
  keys_.pop_front();
  return k;
}

void TerminalKeySource::discard_pending() {
  keys_.clear();
  decoder_ = KeyDecoder{};
  retry_interrupted([&] { return tcflush(fd_, TCIFLUSH); });
  // Bytes the terminal driver passed on after the flush began are drained too.
  unsigned char bytes[256];
  while (wait_readable(fd_, 0)) {
    if (read_some(fd_, bytes, sizeof bytes) <= 0) break;
  }
}

StdinKeySource::ReadBytes read_from(int fd) {
  return [fd](unsigned char* data, std::size_t size) { return read_some(fd, data, size); };
}

}  // namespace tally
