#pragma once
/// The two places keys come from on POSIX: a terminal in raw mode, whose special keys arrive as
/// escape sequences, and standard input that is not a terminal, whose bytes are the keys.

#include <cstddef>
#include <deque>
#include <optional>

#include "shared/key_decoder.h"
#include "shared/key_sources.h"

namespace tally {

/// Keys typed at the terminal on `fd` (already in raw mode), decoded by KeyDecoder.
class TerminalKeySource : public KeySource {
 public:
  /// How long a lone Esc waits for the rest of a sequence before it counts as the Esc key.
  static constexpr int kEscapeWaitMs = 50;

  explicit TerminalKeySource(int fd) : fd_(fd) {}
  /// The next key; nullopt when the terminal has gone (end of input, hang-up, read error).
  std::optional<Key> next_key() override;
  /// Drops the keys already decoded, the bytes of a sequence begun, and everything the terminal
  /// has received but not yet delivered.
  void discard_pending() override;

 private:
  int fd_;
  KeyDecoder decoder_;
  std::deque<Key> keys_;
};

/// Bytes of a standard input that is not a terminal, each one key (Key::Kind::byte) as it
/// stands: no sequences are decoded and 0x7F stays 0x7F.
class StdinKeySource : public KeySource {
 public:
  explicit StdinKeySource(int fd) : fd_(fd) {}
  /// The next byte; nullopt at the end of the input (or on a read error).
  std::optional<Key> next_key() override;
  /// Nothing: the rest of a file or pipe is input yet to come, not keys typed ahead.
  void discard_pending() override {}

 private:
  int fd_;
  unsigned char buffer_[4096];
  std::size_t count_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};

}  // namespace tally
