#pragma once
/// The two places keys come from on POSIX: a terminal in raw mode, whose special keys arrive as
/// escape sequences, and standard input that is not a terminal, read for a StdinKeySource.

#include <deque>
#include <functional>
#include <optional>
#include <utility>

#include "shared/key_decoder.h"
#include "shared/key_sources.h"

namespace tally {

/// Keys typed at the terminal on `fd` (already in raw mode), decoded by KeyDecoder.
class TerminalKeySource : public KeySource {
 public:
  /// How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
  static constexpr int kEscapeWaitMs = 50;

  explicit TerminalKeySource(int fd) : fd_(fd) {}
  /// While waiting for a key, `wake_fd` becoming readable calls `on_wake` (a repaint after the
  /// window changed size or the program was continued); `on_wake` empties it.
  void set_wake(int wake_fd, std::function<void()> on_wake) {
    wake_fd_ = wake_fd;
    on_wake_ = std::move(on_wake);
  }
  /// While `holding` says so, each key is given to `on_held` instead of being delivered (the
  /// program cannot be seen: a too small window shows the size message).
  void set_hold(std::function<bool()> holding, std::function<void()> on_held) {
    holding_ = std::move(holding);
    on_held_ = std::move(on_held);
  }
  /// The next key; nullopt when the terminal has gone (end of input, hang-up, read error).
  std::optional<Key> next_key() override;
  /// Drops the keys already decoded, the bytes of a sequence begun, and everything the terminal
  /// has received but not yet delivered.
  void discard_pending() override;

 private:
  // Waits until the terminal has input, at most `timeout_ms` (-1: without limit), handling the
  // wake-ups meanwhile. False on timeout.
  bool wait_for_input(int timeout_ms);

  int fd_;
  int wake_fd_ = -1;
  std::function<void()> on_wake_;
  std::function<bool()> holding_;
  std::function<void()> on_held_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
};

/// The reading of `fd` for a StdinKeySource: one read, retried after a signal.
StdinKeySource::ReadBytes read_from(int fd);

}  // namespace tally
