// The console on a real Windows console: what the presenter writes is read back with
// ReadConsoleOutputW, cell by cell, for both screens of the dialog, and the console's colours
// and cursor are given back at the end; key events written into the console's input come out
// of the key source as keys.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <deque>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shared/console_cells.h"
#include "shared/console_win.h"
#include "shared/files.h"
#include "shared/key_sources.h"
#include "shared/platform.h"
#include "shared/program.h"
#include "shared/program_end.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"
#include "tallymon/preview.h"
#include "tallyset/dialog.h"

namespace tally {
namespace {

// This process's console as its standard output, for the length of one test.
class ConsoleOutput {
 public:
  ConsoleOutput() {
    AllocConsole();  // fails harmlessly when the process has one already
    handle_ = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                          FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    previous_ = GetStdHandle(STD_OUTPUT_HANDLE);
    if (handle_ != INVALID_HANDLE_VALUE) SetStdHandle(STD_OUTPUT_HANDLE, handle_);
  }
  ~ConsoleOutput() {
    SetStdHandle(STD_OUTPUT_HANDLE, previous_);
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  bool ready() const { return handle_ != INVALID_HANDLE_VALUE; }
  HANDLE handle() const { return handle_; }

  // The 80 x 25 cells from the window's top left corner.
  ConsoleCells read_back() const {
    CONSOLE_SCREEN_BUFFER_INFO info{};
    GetConsoleScreenBufferInfo(handle_, &info);
    CHAR_INFO buffer[kScreenColumns * kScreenRows];
    SMALL_RECT area{0, info.srWindow.Top, kScreenColumns - 1,
                    static_cast<SHORT>(info.srWindow.Top + kScreenRows - 1)};
    ReadConsoleOutputW(handle_, buffer, COORD{kScreenColumns, kScreenRows}, COORD{0, 0}, &area);
    ConsoleCells cells;
    for (std::size_t i = 0; i < cells.size(); ++i) {
      cells[i] = {static_cast<char16_t>(buffer[i].Char.UnicodeChar), buffer[i].Attributes};
    }
    return cells;
  }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  HANDLE previous_ = INVALID_HANDLE_VALUE;
};

// Types the dialog's answers; before each key it compares the console with the model.
class CheckingKeys : public KeySource {
 public:
  CheckingKeys(const ConsoleOutput& console, const Screen& screen, std::string keys)
      : console_(console), screen_(screen), keys_(keys.begin(), keys.end()) {}

  std::optional<Key> next_key() override {
    const ConsoleCells shown = console_.read_back();
    const ConsoleCells model = console_cells(screen_);
    ++checked;
    if (shown != model) ++differing;
    CONSOLE_CURSOR_INFO cursor{};
    GetConsoleCursorInfo(console_.handle(), &cursor);
    if (cursor.dwSize != console_cursor_size(screen_.cursor_shape)) ++wrong_cursor;
    if (keys_.empty()) return std::nullopt;
    const Key key = byte_key(static_cast<unsigned char>(keys_.front()));
    keys_.pop_front();
    return key;
  }
  void discard_pending() override {}

  int checked = 0;
  int differing = 0;
  int wrong_cursor = 0;

 private:
  const ConsoleOutput& console_;
  const Screen& screen_;
  std::deque<char> keys_;
};

// Output mode entered on the console: the guard's first step, before anything is drawn.
bool enter_output_mode(ConsoleRestore& restore) {
  TerminalModes modes;
  modes.output = true;
  restore.enter(modes);
  return true;
}

// A program drawn on the real console, its keys `keys`, each taken only after the console is
// compared with the model. The members are made in this order: the console's modes first.
struct ConsoleRun {
  ConsoleRun(const ConsoleOutput& console, const char* module, std::string keys)
      : entered(enter_output_mode(restore)),
        program(module, testing::real_files()),
        presenter(restore),
        checking(console, program.console.screen, std::move(keys)) {
    program.console.presenter = &presenter;
    program.keys = &checking;
  }
  ConsoleRestore restore;
  bool entered;
  Program program;
  WindowsConsolePresenter presenter;
  CheckingKeys checking;
};

TEST(WindowsConsole, DialogScreensAreWrittenCellForCell) {
  ConsoleOutput console;
  if (!console.ready()) GTEST_SKIP() << "no console";
  testing::TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  SetConsoleTextAttribute(console.handle(), 0x1E);
  const CONSOLE_CURSOR_INFO before{40, TRUE};
  SetConsoleCursorInfo(console.handle(), &before);

  ConsoleRun run(console, "TALLYSET",
                 "My BBS\rC:\\BBS\rC:\\BBS\\TXT\\AVERAGE\ry\rn\r4\r14\r15\r7\r11\r1\r");
  Program& rt = run.program;
  ConsoleRestore& restore = run.restore;
  const CheckingKeys& keys = run.checking;
  EXPECT_EQ(exit_status(run_program(rt,
                                    [](Program& program) {
                                      run_tallyset(program.console, program.files, *program.keys);
                                    })),
            0);
  EXPECT_GT(keys.checked, 30);
  EXPECT_EQ(keys.differing, 0);
  EXPECT_EQ(keys.wrong_cursor, 0);
  EXPECT_EQ(console.read_back(), console_cells(rt.console.screen));  // the last screen too

  console_finish(rt.console);
  restore.restore();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console.handle(), &info);
  EXPECT_EQ(info.wAttributes, 0x1E);
  CONSOLE_CURSOR_INFO after{};
  GetConsoleCursorInfo(console.handle(), &after);
  EXPECT_EQ(after.dwSize, 40u);
  EXPECT_TRUE(testing::file_exists(dir.file("tallymon.cfg")));
}

// Key events written into the console's input come out of the console key source as keys; the
// break key, sent as a console event, arrives as Ctrl-C where the program takes it as a key.
TEST(WindowsConsole, KeySourceTranslatesEventsAndTheBreakKey) {
  ConsoleOutput console;
  if (!console.ready()) GTEST_SKIP() << "no console";
  const HANDLE input =
      CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(input, INVALID_HANDLE_VALUE);
  const HANDLE previous_input = GetStdHandle(STD_INPUT_HANDLE);
  SetStdHandle(STD_INPUT_HANDLE, input);
  FlushConsoleInputBuffer(input);

  auto record = [](bool down, WORD code, wchar_t character, DWORD state, WORD repeat = 1) {
    INPUT_RECORD r{};
    r.EventType = KEY_EVENT;
    r.Event.KeyEvent.bKeyDown = down ? TRUE : FALSE;
    r.Event.KeyEvent.wRepeatCount = repeat;
    r.Event.KeyEvent.wVirtualKeyCode = code;
    r.Event.KeyEvent.uChar.UnicodeChar = character;
    r.Event.KeyEvent.dwControlKeyState = state;
    return r;
  };
  const INPUT_RECORD records[] = {
      record(true, 'A', L'a', 0),
      record(false, 'A', L'a', 0),
      record(true, VK_SHIFT, 0, SHIFT_PRESSED),
      record(true, VK_TAB, L'\t', SHIFT_PRESSED),
      record(true, VK_ESCAPE, 0x1B, 0),
      record(true, VK_ESCAPE, 0, 0),  // the key event alone, as some consoles report Esc
      record(true, VK_LEFT, 0, LEFT_CTRL_PRESSED),
      record(true, 'X', L'x', 0, 3),
  };
  DWORD written = 0;
  ASSERT_TRUE(WriteConsoleInputW(input, records, static_cast<DWORD>(std::size(records)), &written));

  TerminalModes modes;
  modes.input = true;
  modes.break_key_is_input = true;
  ConsoleRestore restore;
  restore.enter(modes);
  const std::unique_ptr<Platform> platform = native_platform();
  const std::unique_ptr<KeySource> keys = platform->key_source(true);
  const std::vector<Key> expected = {byte_key('a'),
                                     {Key::Kind::shift_tab, 0},
                                     byte_key(0x1B),
                                     byte_key(0x1B),
                                     {Key::Kind::ctrl_left, 0},
                                     byte_key('x'),
                                     byte_key('x'),
                                     byte_key('x')};
  for (const Key& want : expected) EXPECT_EQ(keys->next_key(), std::optional<Key>(want));

  // Ctrl-Break, as the console sends it to the process: the handler puts Ctrl-C into the input.
  // Wine does not send console events to a process, so there this part cannot be shown.
  if (GenerateConsoleCtrlEvent(CTRL_BREAK_EVENT, 0)) {
    EXPECT_EQ(keys->next_key(), std::optional<Key>(byte_key(0x03)));
  } else {
    std::printf("Ctrl-Break not sent: this console does not send console events\n");
  }
  restore.restore();
  SetStdHandle(STD_INPUT_HANDLE, previous_input);
  CloseHandle(input);
}

// tallymon --preview in the console: at each pause, and at the end, the console shows the
// model's cells (the colours of the display codes, the prompt), and its colours and cursor are
// given back afterwards.
TEST(WindowsConsole, PreviewScreensAreWrittenCellForCell) {
  ConsoleOutput console;
  if (!console.ready()) GTEST_SKIP() << "no console";
  SetConsoleTextAttribute(console.handle(), 0x1E);
  ConsoleRun run(console, "TALLYMON", "x ");
  Program& rt = run.program;
  ConsoleRestore& restore = run.restore;
  const CheckingKeys& keys = run.checking;
  const std::string menu =
      "%CL|14|17First\r\n|02\xB3 second\r\n%PA%CL|12|16Red\r\n%PA|15|20End\r\n";
  EXPECT_EQ(exit_status(run_program(rt,
                                    [&](Program& program) {
                                      show_preview(program.console, program.keys,
                                                   display_steps(menu));
                                    })),
            0);
  EXPECT_EQ(keys.checked, 2);
  EXPECT_EQ(keys.differing, 0);
  EXPECT_EQ(console.read_back(), console_cells(rt.console.screen));
  EXPECT_EQ(cell_at(rt.console.screen, 1, 0), (Cell{'E', make_attribute(15, 4, false)}));
  restore.restore();
  CONSOLE_SCREEN_BUFFER_INFO info{};
  GetConsoleScreenBufferInfo(console.handle(), &info);
  EXPECT_EQ(info.wAttributes, 0x1E);
}

}  // namespace
}  // namespace tally
