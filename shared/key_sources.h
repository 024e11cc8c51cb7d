#pragma once
/// Where keys come from: the interface the line entry reads keys through, and on Windows the key
/// source of this process's standard input: the console's keyboard when standard input is one,
/// else the bytes of standard input, each one key. On POSIX run_main makes its sources itself
/// (key_sources_posix.h), the terminal's with the wake-up of its presenter.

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

/// Windows (key_sources_win.cc): the key source of this process's standard input: the console's
/// keyboard (already set up for single keys) when `stdin_is_terminal`, otherwise its bytes as
/// they stand.
std::unique_ptr<KeySource> native_key_source(bool stdin_is_terminal);

}  // namespace tally
