#pragma once
/// The terminal of this process: raw single-key input without echo, the terminal's own line wrap
/// off while the program runs, and every changed setting restored at every end - the normal
/// path (the presenter's finish), exit(), the signals SIGTERM, SIGHUP, SIGINT and SIGQUIT, and
/// the crashes SIGSEGV, SIGBUS, SIGFPE, SIGILL and SIGABRT, which then end the process as they
/// would have (with a core dump where one is due). SIGTSTP gives the terminal back and stops the
/// process; SIGCONT takes the terminal again and asks for a full repaint, as SIGWINCH does.
/// The alternate screen is never used: the program's text stays on the terminal after it ends.
///
/// Sequences sent besides those of the renderer: CSI ? 7 l on entry (line wrap off); on
/// restoring CSI 0 m (colours), CSI ? 7 h (line wrap on), CSI 0 SP q (the terminal's own cursor
/// shape, where shapes are used) and CSI ? 25 h (cursor shown).

#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "shared/console.h"
#include "shared/platform.h"
#include "shared/terminal_render.h"

namespace tally {

/// The terminal guard of POSIX (TerminalGuard): the terminal's own settings and everything
/// needed to give them back, prepared beforehand so that a signal handler can use it. One object
/// for the whole run, owned by the platform; its end restores what is not yet restored.
class TerminalRestore final : public TerminalGuard {
 public:
  struct Saved;  // the signal-safe state, in terminal_posix.cc

  TerminalRestore();
  ~TerminalRestore() override;

  /// Changes the settings `modes` asks for and arranges their restoring at exit and on the
  /// signals above (a signal the process ignores stays ignored). The handlers of the ending
  /// signals and crashes are installed even when no setting changes: they also remove the named
  /// temporary files of output files still open. Call once, before any output. A terminal whose
  /// settings cannot be read or changed (after the repeats of an interrupted call) is left as
  /// it is, nothing else is done, and take_failure tells the call and its errno.
  void enter(const TerminalModes& modes) override;
  /// Gives the settings back, the tcsetattr repeated while interrupted; a failure is kept for
  /// take_failure. (The signal handlers' own restore does not repeat it: see give_back.)
  void restore() override;
  Failure take_failure() override;
  void note_row_below(int row, int terminal_rows) override;
  /// The bytes that move the cursor to the row noted.
  std::string_view move_below() const;
  /// Resized is SIGWINCH, continued SIGCONT.
  Events take_events() override;
  /// The wake pipe's reading end; -1 when the terminal was not entered.
  int wake_handle() const override;

 private:
  std::unique_ptr<Saved> saved_;
  Failure failure_;
};

/// Whether a terminal of type `term` (the TERM variable, may be null) shows cursor shapes; the
/// Linux console would print the sequence's last letter instead.
bool terminal_has_cursor_shapes(const char* term);

/// The size of the terminal at `fd`; 0 x 0 when it does not say.
struct TerminalSize {
  int columns = 0;
  int rows = 0;
};
TerminalSize terminal_size(int fd);

/// The smallest terminal the 80 x 25 console is drawn on: 80 x 24, whose view moves by a row
/// while the model's last row is in use.
inline constexpr int kMinimumColumns = 80;
inline constexpr int kMinimumRows = 24;

/// Whether the console can be drawn on a terminal of type `term` (null when TERM is unset) and
/// `size` (0 x 0: unknown, taken as large enough): not without TERM, not on "dumb", not below
/// 80 x 24.
bool can_draw_on(const char* term, TerminalSize size);

/// Why the console cannot be drawn there, for the program's message: "at least 80 x 24 ...".
std::string terminal_refusal(const char* term, TerminalSize size);

/// Writes all of `bytes` to `fd`, retrying short writes. Returns 0, or the errno of the write
/// that failed (the terminal has gone, the disk is full); callers drawing on a terminal ignore it.
int write_all(int fd, std::string_view bytes);

/// Shows the screen model on the terminal at `fd`: a full repaint the first time, then only
/// what changed, in one write per update.
/// On a terminal of 24 rows it shows the view of the model (view_top, screen_view), repainted
/// whole when the view moves. After a resize or a stop it repaints the whole screen; when
/// `program` is given (a program that needs the whole screen) and the terminal has become
/// smaller than 80 x 24, it shows the size message in place of the screen until it is large
/// enough again.
class TerminalPresenter : public ConsolePresenter {
 public:
  TerminalPresenter(int fd, RenderOptions options, TerminalRestore& restore,
                    std::string program = {})
      : fd_(fd), options_(options), restore_(restore), program_(std::move(program)) {}
  /// Nothing: the terminal keeps what scrolls off.
  void row_departed(std::string_view) override {}
  void present(const Screen& screen, const ConsoleUpdate& update) override;
  /// The last update, then the cursor to the start of the row below the last row written (where
  /// the shell's prompt will come) and the terminal's settings restored. Later calls do nothing.
  void finish(const Screen& screen, const ConsoleUpdate& update) override;
  /// Takes the terminal's events (TerminalRestore::take_events); after any, the whole screen
  /// again (or the size message). Called by the key loop when wake_fd is readable.
  void refresh();
  /// True while the size message stands in place of the screen: keys typed then are held from
  /// the program (hold_key).
  bool showing_size_message() const { return too_small_ && !finished_; }
  /// A key held while the size message stands: a bell, and the screen model is left alone.
  void hold_key();

 private:
  void repaint();
  void show(const Screen& screen, const ConsoleUpdate& update);

  int fd_;
  RenderOptions options_;
  TerminalRestore& restore_;
  std::string program_;
  Screen model_;  // the model as of the last update
  int used_rows_ = 0;
  Screen shown_;  // what the terminal shows: the view of the model
  int top_ = 0;
  bool drawn_ = false;
  bool too_small_ = false;
  bool finished_ = false;
};

}  // namespace tally
