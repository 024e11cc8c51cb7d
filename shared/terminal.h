#pragma once
/// The terminal of this process: raw single-key input without echo, the terminal's own line wrap
/// off while the program runs, and every changed setting restored at every end - the normal
/// path (the presenter's finish), exit(), and the signals SIGTERM, SIGHUP, SIGINT and SIGQUIT.
/// The alternate screen is never used: the program's text stays on the terminal after it ends.
///
/// Sequences sent besides those of the renderer: CSI ? 7 l on entry (line wrap off); on
/// restoring CSI 0 m (colours), CSI ? 7 h (line wrap on), CSI 0 SP q (the terminal's own cursor
/// shape, where shapes are used) and CSI ? 25 h (cursor shown).

#include <memory>
#include <string_view>

#include "shared/console.h"
#include "shared/terminal_render.h"

namespace tally {

struct TerminalModes {
  bool input = false;               // standard input is a terminal: raw mode on it
  bool output = false;              // standard output is a terminal: line wrap off on it
  bool break_key_is_input = false;  // Ctrl-C arrives as the byte 0x03 instead of SIGINT
  bool cursor_shapes = true;        // the terminal understands the cursor shape sequence
};

/// The terminal's own settings and everything needed to give them back, prepared beforehand so
/// that a signal handler can use it. One object for the whole run, owned by run_main; its end
/// restores what is not yet restored.
class TerminalRestore {
 public:
  struct Saved;  // the signal-safe state, in terminal_posix.cc

  TerminalRestore();
  ~TerminalRestore();
  TerminalRestore(const TerminalRestore&) = delete;
  TerminalRestore& operator=(const TerminalRestore&) = delete;

  /// Changes the settings `modes` asks for and arranges their restoring at exit and on the four
  /// signals (a signal the process ignores stays ignored), whose handlers also remove the named
  /// temporary files of output files still open. Call once, before any output. A terminal whose
  /// settings cannot be read is left as it is.
  void enter(const TerminalModes& modes);
  /// Restores every setting enter changed; later calls do nothing.
  void restore();
  /// Where a signal's end leaves the cursor: the start of `row` (0-based).
  void note_row_below(int row);
  /// The bytes that move the cursor there.
  std::string_view move_below() const;

 private:
  std::unique_ptr<Saved> saved_;
};

/// Whether a terminal of type `term` (the TERM variable, may be null) shows cursor shapes; the
/// Linux console would print the sequence's last letter instead.
bool terminal_has_cursor_shapes(const char* term);

/// Writes all of `bytes` to `fd`, retrying short writes; gives up silently when the terminal
/// has gone.
void write_all(int fd, std::string_view bytes);

/// Shows the screen model on the terminal at `fd`: a full repaint the first time, then only
/// what changed, in one write per update.
class TerminalPresenter : public ConsolePresenter {
 public:
  TerminalPresenter(int fd, RenderOptions options, TerminalRestore& restore)
      : fd_(fd), options_(options), restore_(restore) {}
  /// Nothing: the terminal keeps what scrolls off.
  void row_departed(std::string_view) override {}
  void present(const Screen& screen, const ConsoleUpdate& update) override;
  /// The last update, then the cursor to the start of the row below the last row written (where
  /// the shell's prompt will come) and the terminal's settings restored. Later calls do nothing.
  void finish(const Screen& screen, const ConsoleUpdate& update) override;

 private:
  int fd_;
  RenderOptions options_;
  TerminalRestore& restore_;
  Screen shown_;
  bool drawn_ = false;
  bool finished_ = false;
};

}  // namespace tally
