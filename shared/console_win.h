#pragma once
/// The Windows console of this process: single keys without echo, and the console's input
/// mode, output mode, cursor and colours restored at every end - the presenter's finish, exit(),
/// Ctrl-C and Ctrl-Break when they end the program, and the console window being closed.

#include "shared/console.h"
#include "shared/console_cells.h"

namespace tally {

struct ConsoleModes {
  bool input = false;               // standard input is a console: single keys on it
  bool output = false;              // standard output is a console
  bool break_key_is_input = false;  // Ctrl-C arrives as the key 0x03 and Ctrl-Break as well
};

/// Changes the settings `modes` asks for and arranges their restoring at every end. Call once,
/// before any output.
void enter_console_modes(const ConsoleModes& modes);

/// Restores every setting enter_console_modes changed; later calls do nothing.
void restore_console_modes();

/// Shows the screen model in the console's window as cells (WriteConsoleOutputW), 80 x 25 from
/// the window's top left corner, with the cursor's place and size.
class WindowsConsolePresenter : public ConsolePresenter {
 public:
  void present(Screen& screen) override;
  /// The last update, then the cursor to the start of the row below the last row written and
  /// the console's settings restored. Later calls do nothing.
  void finish(Screen& screen) override;

 private:
  ConsoleCells shown_{};
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace tally
