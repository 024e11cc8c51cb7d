#pragma once
/// Where keys come from: the interface the line entry reads keys through, and the source of a
/// standard input that is not a terminal, whose bytes are the keys. The platform makes the key
/// source of a run (Platform::key_source): the terminal's own (key_sources_posix.h, and the
/// console's in platform_win.cc), or StdinKeySource over its reading of standard input.

#include <cstddef>
#include <functional>
#include <optional>
#include <utility>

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

/// Bytes of a standard input that is not a terminal, each one key (Key::Kind::byte) as it
/// stands: no sequences are decoded and 0x7F stays 0x7F.
class StdinKeySource : public KeySource {
 public:
  /// Reads at most `size` bytes into `data`: the count, 0 at the end, negative on failure.
  using ReadBytes = std::function<long(unsigned char* data, std::size_t size)>;

  explicit StdinKeySource(ReadBytes read) : read_(std::move(read)) {}
  /// The next byte; nullopt at the end of the input (or on a read error), and ever after.
  std::optional<Key> next_key() override;
  /// Nothing: the rest of a file or pipe is input yet to come, not keys typed ahead.
  void discard_pending() override {}

 private:
  ReadBytes read_;
  unsigned char buffer_[4096];
  std::size_t count_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};

}  // namespace tally
