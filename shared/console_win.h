#pragma once
/// The Windows console of this process: single keys without echo, and the console's input
/// mode, output mode, cursor and colours restored at every end - the presenter's finish, exit(),
/// Ctrl-C and Ctrl-Break when they end the program, and the console window being closed.

#include <memory>
#include <string_view>

#include "shared/console.h"
#include "shared/console_cells.h"
#include "shared/platform.h"

namespace tally {

/// The terminal guard of Windows (TerminalGuard): the console's own settings and everything
/// needed to give them back, prepared beforehand so that the console's event handler (which runs
/// on a thread of its own) can use it. One object for the whole run, owned by the platform; its
/// end restores what is not yet restored.
class ConsoleRestore final : public TerminalGuard {
 public:
  struct Saved;  // the state the event handler reads, in console_win.cc

  ConsoleRestore();
  ~ConsoleRestore() override;

  /// Changes the settings `modes` asks for (input: single keys; output: the console's own wrap
  /// at the line end off; the cursor's shape is the console's anyway) and arranges their
  /// restoring at exit and at the console's events: Ctrl-C and Ctrl-Break (the break key: put
  /// into the input as Ctrl-C where it is input, otherwise the end of the process with the break
  /// end's status), the window closed, a log-off or a shut-down. Each event that ends the process
  /// also removes the named temporary files of output files still open. Call once, before any
  /// output.
  void enter(const TerminalModes& modes) override;
  void restore() override;
  /// `row` is a row of the console's buffer; the buffer holds it, so `terminal_rows` does not
  /// matter.
  void note_row_below(int row, int terminal_rows) override;
  /// Puts the cursor at the row noted.
  void move_below();
  /// None: a console is not resized under the model nor stopped.
  Events take_events() override { return {}; }
  int wake_handle() const override { return -1; }

 private:
  std::unique_ptr<Saved> saved_;
};

/// Shows the screen model in the console's window as cells (WriteConsoleOutputW), 80 x 25 from
/// the window's top left corner, with the cursor's place and size.
class WindowsConsolePresenter : public ConsolePresenter {
 public:
  explicit WindowsConsolePresenter(ConsoleRestore& restore) : restore_(restore) {}
  /// Nothing: the console's buffer keeps what scrolls off.
  void row_departed(std::string_view) override {}
  void present(const Screen& screen, const ConsoleUpdate& update) override;
  /// The last update, then the cursor to the start of the row below the last row written and
  /// the console's settings restored. Later calls do nothing.
  void finish(const Screen& screen, const ConsoleUpdate& update) override;

 private:
  // The update itself, within the step that present or finish holds.
  void draw(const Screen& screen, const ConsoleUpdate& update);

  ConsoleRestore& restore_;
  ConsoleCells shown_{};
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace tally
