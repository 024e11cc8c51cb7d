/*
 * Serves bytes as keys from a buffer refilled when used up.
 */
#include "shared/key_sources.h"

namespace tally {

std::optional<Key> StdinKeySource::next_key() {
  if (position_ == count_) {
    if (ended_) return std::nullopt;
    const long n = read_(buffer_, sizeof buffer_);
    // Latches the end, so read_ is never called again.
    if (n <= 0) {
      ended_ = true;
      return std::nullopt;
    }
    count_ = static_cast<std::size_t>(n);
    position_ = 0;
  }
  return byte_key(buffer_[position_++]);
}

}  // namespace tally
