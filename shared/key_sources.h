#pragma once
/// Where keys come from: the interface the line entry reads keys through, and the key source of
/// this process's standard input: the console's keyboard when standard input is one, else the
/// bytes of standard input, each one key. The platform's own sources sit behind this
/// (key_sources_posix.h, console_win.h).

#include <memory>
#include <optional>

#include "shared/key_decoder.h"

namespace tally {

/// Where keys come from.
class KeySource {
 public:
  virtual ~KeySource() = default;
  /// The next key; nullopt when the input has ended.
  virtual std::optional<Key> next_key() = 0;
  /// Drops every key already waiting.
  virtual void discard_pending() = 0;
};

/// The key source of this process's standard input: the keyboard of the terminal or console
/// (already set up for single keys) when `stdin_is_terminal`, otherwise its bytes as they stand.
std::unique_ptr<KeySource> native_key_source(bool stdin_is_terminal);

}  // namespace tally
