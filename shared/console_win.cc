#include "shared/console_win.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>

#include "shared/console_keys.h"
#include "shared/end_order_win.h"
#include "shared/files.h"
#include "shared/program_end.h"

namespace tally {

struct ConsoleRestore::Saved {
  HANDLE input = INVALID_HANDLE_VALUE;
  HANDLE output = INVALID_HANDLE_VALUE;
  bool input_changed = false;
  DWORD input_mode = 0;
  bool output_changed = false;
  DWORD output_mode = 0;
  CONSOLE_CURSOR_INFO cursor{};
  WORD attributes = 0x07;
  bool break_key_is_input = false;
  std::atomic<int> active{0};
  // Where the cursor goes when the program ends: the start of the row below the text, as of
  // the last update.
  std::atomic<int> below_row{0};
};

namespace {

// The settings the event handler and the exit restore: those of the ConsoleRestore of this run,
// published (release) once they are filled.
constinit std::atomic<ConsoleRestore::Saved*> g_registered{nullptr};

void restore_saved(ConsoleRestore::Saved* saved, bool go_below) {
  if (saved == nullptr || saved->active.exchange(0) == 0) return;
  if (saved->output_changed) {
    if (go_below) {
      const COORD below{0, static_cast<SHORT>(saved->below_row.load())};
      SetConsoleCursorPosition(saved->output, below);
    }
    SetConsoleTextAttribute(saved->output, saved->attributes);
    SetConsoleCursorInfo(saved->output, &saved->cursor);
    SetConsoleMode(saved->output, saved->output_mode);
  }
  if (saved->input_changed) SetConsoleMode(saved->input, saved->input_mode);
}

void restore_at_exit() {
  restore_saved(g_registered.load(std::memory_order_acquire), true);
}

// The end of the process by an event: the program's thread finishes the step it is in and takes
// no other (end_order_win.h), then the console is given back and the named temporary files go.
void end_by_event(ConsoleRestore::Saved* saved) {
  end_order().stop();
  restore_saved(saved, true);
  remove_pending_temporary_files();
}

// Runs on a thread of its own. Ctrl-C and Ctrl-Break are the break key: where the program takes
// it as a key (the dialog) it is put into the input as Ctrl-C, so that the break end follows at
// the key being read; otherwise the program ends at once with the break end's status. A closed
// window, a log-off or a shut-down end the process after the console is restored. An end here
// skips the file layer's discarding close, so the named temporary files go here.
BOOL WINAPI on_console_event(DWORD event) {
  ConsoleRestore::Saved* saved = g_registered.load(std::memory_order_acquire);
  switch (event) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
      if (saved != nullptr && saved->break_key_is_input && saved->input_changed) {
        INPUT_RECORD record{};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = TRUE;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = 'C';
        record.Event.KeyEvent.uChar.UnicodeChar = 0x03;
        record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
        DWORD written = 0;
        WriteConsoleInputW(saved->input, &record, 1, &written);
        return TRUE;
      }
      end_by_event(saved);
      ExitProcess(kBreakExitStatus);
    default:
      // The system ends the process when the handler returns.
      end_by_event(saved);
      return FALSE;
  }
}

HANDLE output_handle() {
  return GetStdHandle(STD_OUTPUT_HANDLE);
}

// The window's top left corner, where row 0 of the model is drawn; the screen buffer is made
// 80 columns wide and 25 rows high at the least, so the whole model fits below it.
COORD model_origin(HANDLE out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(out, &info)) return {0, 0};
  COORD size = info.dwSize;
  if (size.X < kScreenColumns || size.Y < kScreenRows) {
    size.X = std::max<SHORT>(size.X, kScreenColumns);
    size.Y = std::max<SHORT>(size.Y, kScreenRows);
    SetConsoleScreenBufferSize(out, size);
  }
  const SHORT top = std::min<SHORT>(info.srWindow.Top, static_cast<SHORT>(size.Y - kScreenRows));
  return {0, top};
}

}  // namespace

ConsoleRestore::ConsoleRestore() : saved_(std::make_unique<Saved>()) {}

ConsoleRestore::~ConsoleRestore() {
  restore();
  Saved* mine = saved_.get();
  g_registered.compare_exchange_strong(mine, nullptr);
}

void ConsoleRestore::enter(const TerminalModes& modes) {
  Saved& saved = *saved_;
  saved.input = GetStdHandle(STD_INPUT_HANDLE);
  saved.output = output_handle();
  saved.break_key_is_input = modes.break_key_is_input;
  if (modes.input && GetConsoleMode(saved.input, &saved.input_mode)) {
    // Every key arrives at once: no line editing, no echo, no mouse or window events; with
    // processed input off Ctrl-C is a key like any other.
    DWORD mode = saved.input_mode & ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                                        ENABLE_MOUSE_INPUT | ENABLE_WINDOW_INPUT);
    if (modes.break_key_is_input) mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
    if (SetConsoleMode(saved.input, mode)) saved.input_changed = true;
  }
  if (modes.output && GetConsoleMode(saved.output, &saved.output_mode)) {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(saved.output, &info)) saved.attributes = info.wAttributes;
    GetConsoleCursorInfo(saved.output, &saved.cursor);
    // The cells are written whole; the console's own wrapping at the line end is not wanted.
    SetConsoleMode(saved.output,
                   saved.output_mode & ~static_cast<DWORD>(ENABLE_WRAP_AT_EOL_OUTPUT));
    saved.output_changed = true;
  }
  if (saved.input_changed || saved.output_changed) {
    saved.active.store(1);
    static bool exit_hook = false;
    if (!exit_hook) std::atexit(restore_at_exit);
    exit_hook = true;
  }
  // The handler is set even with nothing to restore: it also removes the named temporary
  // files of output files still open.
  g_registered.store(&saved, std::memory_order_release);
  SetConsoleCtrlHandler(on_console_event, TRUE);
}

void ConsoleRestore::restore() {
  restore_saved(saved_.get(), false);
}

void ConsoleRestore::note_row_below(int row, int) {
  saved_->below_row.store(row);
}

void ConsoleRestore::move_below() {
  const Saved& saved = *saved_;
  if (!saved.output_changed) return;
  SetConsoleCursorPosition(saved.output, COORD{0, static_cast<SHORT>(saved.below_row.load())});
}

void WindowsConsolePresenter::present(const Screen& screen, const ConsoleUpdate& update) {
  const EndOrder::Step step(end_order());
  draw(screen, update);
}

void WindowsConsolePresenter::draw(const Screen& screen, const ConsoleUpdate& update) {
  if (finished_) return;
  const HANDLE out = output_handle();
  const COORD origin = model_origin(out);
  const ConsoleCells cells = console_cells(screen);
  if (!drawn_ || cells != shown_) {
    CHAR_INFO buffer[kScreenColumns * kScreenRows];
    for (std::size_t i = 0; i < cells.size(); ++i) {
      buffer[i].Char.UnicodeChar = static_cast<WCHAR>(cells[i].glyph);
      buffer[i].Attributes = cells[i].attributes;
    }
    SMALL_RECT area{origin.X, origin.Y, static_cast<SHORT>(origin.X + kScreenColumns - 1),
                    static_cast<SHORT>(origin.Y + kScreenRows - 1)};
    WriteConsoleOutputW(out, buffer, COORD{kScreenColumns, kScreenRows}, COORD{0, 0}, &area);
    shown_ = cells;
    drawn_ = true;
  }
  for (int bell = 0; bell < update.bells; ++bell) MessageBeep(MB_OK);
  // A full line keeps the cursor in its last column, as the terminal shows it.
  const int column = std::min(screen.column, kScreenColumns - 1);
  SetConsoleCursorPosition(
      out, COORD{static_cast<SHORT>(origin.X + column), static_cast<SHORT>(origin.Y + screen.row)});
  const CONSOLE_CURSOR_INFO cursor{console_cursor_size(screen.cursor_shape), TRUE};
  SetConsoleCursorInfo(out, &cursor);
  SetConsoleTextAttribute(out, console_attribute(screen.attribute));
  // At most the screen's last row: the console's buffer ends there.
  restore_.note_row_below(origin.Y + std::min(row_below(screen, update.used_rows), kScreenRows - 1),
                          kScreenRows);
}

void WindowsConsolePresenter::finish(const Screen& screen, const ConsoleUpdate& update) {
  const EndOrder::Step step(end_order());
  if (finished_) return;
  draw(screen, update);
  finished_ = true;
  restore_.move_below();
  restore_.restore();
}

}  // namespace tally
