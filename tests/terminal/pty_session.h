#pragma once
/// Runs a real program in a pseudo-terminal (80 x 25, TERM=xterm-256color) and shows what it
/// writes on a libvterm screen, so tests can read rows, cells, colours and the cursor the way a
/// person at a terminal sees them, type keys, and see how the program ended.
///
/// Every wait has a generous limit (seconds) and reports whether its condition came true; none
/// is a timing assertion. A session that is still running when it is destroyed is killed.

#include <sys/types.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "terminal/vterm_screen.h"

namespace tally::testing {

inline constexpr std::chrono::milliseconds kPatience{20000};

struct PtyOptions {
  std::string program;
  std::vector<std::string> args;
  std::string working_directory;  // empty: the test's own
  /// "NAME=value", added to (or replacing in) the test's; "NAME" alone removes it. TERM is
  /// xterm-256color unless given here.
  std::vector<std::string> environment;
  /// When set, standard input is a pipe carrying these bytes (then closed) instead of the
  /// terminal.
  std::optional<std::string> standard_input;
  /// Standard output goes to a pipe the session collects (captured_output) instead of the
  /// terminal.
  bool capture_output = false;
  /// Standard output is this file, opened for appending (created when missing), instead of the
  /// terminal ("/dev/full", a log).
  std::string output_file;
  /// Standard error goes to a pipe the session collects (captured_error) instead of the terminal.
  bool capture_error = false;
  /// The program runs as a background job of the terminal (as `program &` in a shell): in a
  /// process group of its own that is not the terminal's foreground group. A job stopped by the
  /// terminal (SIGTTOU, SIGTTIN) is killed and shows as exit status kStoppedJob.
  bool background = false;
  /// The program runs as the foreground job of a minimal shell (a process of the terminal's
  /// session that waits for it), so that a stop by SIGTSTP really stops it; signal() then goes
  /// to the terminal's foreground process group.
  bool job_control = false;
  int rows = 25;
  int columns = 80;
};

/// The exit status of a background job that the terminal stopped.
inline constexpr int kStoppedJob = 199;

/// How a program ended: its exit status, or the signal that ended it.
struct ExitStatus {
  bool exited = false;
  int code = -1;   // when exited
  int signal = 0;  // when ended by a signal
  friend bool operator==(const ExitStatus&, const ExitStatus&) = default;
};
inline ExitStatus exited_with(int code) {
  return {true, code, 0};
}
inline ExitStatus killed_by(int signal) {
  return {false, -1, signal};
}
std::string describe(const ExitStatus& status);

/// The pseudo-terminal's input settings.
struct TerminalSettings {
  bool echo = false;
  bool canonical = false;
  bool signals = false;  // ISIG: Ctrl-C interrupts
};

class PtySession {
 public:
  explicit PtySession(const PtyOptions& options);
  ~PtySession();
  PtySession(const PtySession&) = delete;
  PtySession& operator=(const PtySession&) = delete;

  /// Types `bytes` at the terminal.
  void send(std::string_view bytes);
  /// Waits until `text` shows anywhere on the screen (within one row; blanks at the end of a
  /// row count, so a prompt's trailing blank can be waited for).
  bool wait_for_text(std::string_view text, std::chrono::milliseconds limit = kPatience);
  /// Waits until `done` holds, reading the program's output meanwhile.
  bool wait_until(const std::function<bool()>& done, std::chrono::milliseconds limit = kPatience);
  /// Waits for the program to end and for the last of its output; nullopt when it does not.
  std::optional<ExitStatus> wait_exit(std::chrono::milliseconds limit = kPatience);
  /// Sends `signal_number` to the program.
  void signal(int signal_number);
  pid_t pid() const { return pid_; }

  const VtermScreen& screen() const { return *screen_; }
  std::string row_text(int row) const { return screen_->row_text(row); }
  ShownCell cell(int row, int column) const { return screen_->cell(row, column); }
  CursorPosition cursor() const { return screen_->cursor(); }
  /// Every byte the program wrote to the terminal.
  const std::string& output() const { return output_; }
  /// What went to the standard output pipe (capture_output).
  const std::string& captured_output() const { return captured_; }
  /// What went to the standard error pipe (capture_error).
  const std::string& captured_error() const { return captured_error_; }
  /// Changes the terminal's size and tells the program (SIGWINCH), as a window resized does.
  void resize(int rows, int columns);

  /// Bytes typed at the terminal that the program has not read yet.
  int input_waiting() const;
  /// The terminal's input settings now (after the program's end: what it left behind).
  TerminalSettings terminal_settings() const;
  /// Whether the terminal wraps at the right margin after what the program wrote.
  bool autowrap() const { return autowrap_after(output_, options_.rows, options_.columns); }

 private:
  void pump(int wait_ms);
  void write_pending_input();

  PtyOptions options_;
  std::unique_ptr<VtermScreen> screen_;
  pid_t pid_ = -1;
  int master_ = -1;
  int input_pipe_ = -1;
  int output_pipe_ = -1;
  int error_pipe_ = -1;
  std::string pending_input_;
  std::string output_;
  std::string captured_;
  std::string captured_error_;
  bool master_closed_ = false;
  std::optional<ExitStatus> status_;
};

/// What a program run without any terminal gave.
struct RedirectedRun {
  std::string output;  // standard output
  std::string error;   // standard error
  std::optional<ExitStatus> status;
};

/// Runs `program` with standard input a pipe carrying `input` and standard output and error
/// pipes of their own; no terminal is involved at all (no controlling terminal either).
RedirectedRun run_redirected(const std::string& program, const std::vector<std::string>& args,
                             const std::string& working_directory, const std::string& input,
                             std::chrono::milliseconds limit = kPatience);

}  // namespace tally::testing
