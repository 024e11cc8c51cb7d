// The two places keys come from on Windows: the console's input, whose key events
// translate_console_key turns into keys, and standard input that is not a console, whose bytes
// are the keys.

#include <windows.h>

#include <cstddef>
#include <deque>

#include "shared/console_keys.h"
#include "shared/key_sources.h"

namespace tally {
namespace {

class ConsoleKeySource final : public KeySource {
 public:
  explicit ConsoleKeySource(HANDLE input) : input_(input) {}

  /// The next key; nullopt when the console's input cannot be read any more.
  std::optional<Key> next_key() override {
    while (keys_.empty()) {
      INPUT_RECORD records[32];
      DWORD count = 0;
      if (!ReadConsoleInputW(input_, records, 32, &count)) return std::nullopt;
      for (DWORD i = 0; i < count; ++i) {
        if (records[i].EventType != KEY_EVENT) continue;
        const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
        const ConsoleKeyEvent event{record.bKeyDown != FALSE, record.wVirtualKeyCode,
                                    static_cast<char16_t>(record.uChar.UnicodeChar),
                                    record.dwControlKeyState};
        const std::optional<Key> key = translate_console_key(event);
        if (!key) continue;
        // A key held down arrives once with the count of its repeats.
        const int repeats = record.wRepeatCount > 0 ? record.wRepeatCount : 1;
        for (int n = 0; n < repeats; ++n) keys_.push_back(*key);
      }
    }
    const Key k = keys_.front();
    keys_.pop_front();
    return k;
  }

  /// Drops the keys already translated and every event the console holds.
  void discard_pending() override {
    keys_.clear();
    FlushConsoleInputBuffer(input_);
  }

 private:
  HANDLE input_;
  std::deque<Key> keys_;
};

/// Bytes of a standard input that is not a console, each one key as it stands.
class StdinKeySource final : public KeySource {
 public:
  explicit StdinKeySource(HANDLE input) : input_(input) {}

  std::optional<Key> next_key() override {
    if (position_ == count_) {
      if (ended_) return std::nullopt;
      DWORD n = 0;
      if (!ReadFile(input_, buffer_, sizeof buffer_, &n, nullptr) || n == 0) {
        ended_ = true;
        return std::nullopt;
      }
      count_ = n;
      position_ = 0;
    }
    return byte_key(buffer_[position_++]);
  }

  /// Nothing: the rest of a file or pipe is input yet to come, not keys typed ahead.
  void discard_pending() override {}

 private:
  HANDLE input_;
  unsigned char buffer_[4096];
  std::size_t count_ = 0;
  std::size_t position_ = 0;
  bool ended_ = false;
};

}  // namespace

std::unique_ptr<KeySource> native_key_source(bool stdin_is_terminal) {
  const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
  if (stdin_is_terminal) return std::make_unique<ConsoleKeySource>(input);
  return std::make_unique<StdinKeySource>(input);
}

}  // namespace tally
