// The platform of Windows: the console (ConsoleRestore and WindowsConsolePresenter,
// console_win.cc), its key events turned into keys by translate_console_key.
#include <windows.h>

#include <cerrno>
#include <deque>
#include <memory>

#include "shared/console_keys.h"
#include "shared/console_win.h"
#include "shared/line_ends.h"
#include "shared/platform.h"
#include "shared/windows_errors.h"

namespace tally {
namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// Writes all of `bytes` to `handle`. Returns 0, or the errno of the write that failed (the
// Windows error mapped). A reader that has gone (a closed pipe) is no failure: the rest is
// dropped without a word, as nobody is left to read it.
int write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD size = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle, bytes.data(), size, &n, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA) return 0;
      return errno_for_windows_error(code);
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(n);
  }
  return 0;
}

// The console's key events, turned into keys by translate_console_key.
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

// A console is drawn on whatever its size: its buffer holds the 80 x 25 model, and the window
// scrolls over it. A console has no resizing or stopping for the program to follow.
class WindowsPlatform final : public Platform {
 public:
  // TALLY_DRIVES is not read: Windows has drive letters of its own, and a name's drive is the
  // system's (resolve_name_for applies the DOS rules to them), so the channel table's map stays
  // empty.
  const char* drive_map_text() override { return nullptr; }

  Files& files() override { return *files_; }

  bool input_is_terminal() override { return is_console(GetStdHandle(STD_INPUT_HANDLE)); }

  OutputScreen output_screen() override {
    OutputScreen screen;
    screen.is_terminal = is_console(output_);
    return screen;
  }

  void prepare_process() override {}

  TerminalGuard& terminal() override { return console_; }

  std::unique_ptr<ConsolePresenter> screen_presenter(const std::string&) override {
    return std::make_unique<WindowsConsolePresenter>(console_);
  }

  std::unique_ptr<KeySource> key_source(bool input_is_terminal) override {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    if (input_is_terminal) return std::make_unique<ConsoleKeySource>(input);
    return std::make_unique<StdinKeySource>([input](unsigned char* data, std::size_t size) {
      DWORD n = 0;
      if (!ReadFile(input, data, static_cast<DWORD>(size), &n, nullptr)) return -1L;
      return static_cast<long>(n);
    });
  }

  // Both streams are text, as a log in Notepad reads it: lines end in CR LF, as the C
  // library's text streams (the check's lines, --help) end them too.
  int write_output(std::string_view bytes) override {
    return write_all(output_, crlf_line_ends(bytes, output_after_cr_));
  }

  void write_error(std::string_view bytes) override {
    write_all(errors_, crlf_line_ends(bytes, errors_after_cr_));
  }

 private:
  std::unique_ptr<Files> files_ = native_files();
  const HANDLE output_ = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE errors_ = GetStdHandle(STD_ERROR_HANDLE);
  bool output_after_cr_ = false;  // the last bytes written there ended in a CR
  bool errors_after_cr_ = false;
  ConsoleRestore console_;
};

}  // namespace

std::unique_ptr<Platform> native_platform() {
  return std::make_unique<WindowsPlatform>();
}

void write_standard_error(std::string_view bytes) {
  write_all(GetStdHandle(STD_ERROR_HANDLE), bytes);
}

}  // namespace tally
