#include "shared/program_main.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "shared/drive_map.h"
#include "shared/file_errors.h"
#include "shared/file_system.h"
#include "shared/key_sources_posix.h"
#include "shared/program_end.h"
#include "shared/terminal.h"
#include "shared/transcript.h"

namespace tally {
namespace {

// The drive map from the environment; false after telling standard error what is wrong with it.
bool read_drive_map(const std::string& module, DriveMap& out) {
  const char* text = std::getenv(kDriveMapVariable);
  std::string problem;
  if (text == nullptr || parse_drive_map(text, out, problem)) return true;
  write_all(STDERR_FILENO, command_name(module) + ": " + problem + "\n");
  return false;
}

}  // namespace

int run_main(const std::string& module, const MainOptions& main_options,
             const std::function<void(Program&)>& body) {
  // Checked before the terminal is touched: a bad map ends the run as a usage error.
  DriveMap drives;
  if (!read_drive_map(module, drives)) return kUsageErrorExitStatus;
  Program program(module, native_file_system());
  program.files.drives = std::move(drives);
  // Both facts are taken once, at start, and hold for the whole run.
  program.stdin_is_terminal = isatty(STDIN_FILENO) == 1;
  const char* term = std::getenv("TERM");
  const TerminalSize size = terminal_size(STDOUT_FILENO);
  if (isatty(STDOUT_FILENO) == 1) {
    if (can_draw_on(term, size)) {
      program.screen_is_drawn = true;
    } else if (main_options.needs_screen) {
      write_all(STDERR_FILENO, command_name(module) + ": " + terminal_refusal(term, size) + "\n");
      return kUsageErrorExitStatus;
    }
  }

  // A file-size limit then fails the write with EFBIG, which is reported as a full disk,
  // instead of ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);
  // A reader of the transcript that has gone fails the write with EPIPE, told at the end like a
  // full disk under the transcript, instead of ending the process before the bulletins are done.
  std::signal(SIGPIPE, SIG_IGN);

  TerminalModes modes;
  // Keys are read in raw mode by a dialog, and by any program for its key prompt, which only
  // comes when the screen is drawn; so a job whose output is redirected leaves the terminal
  // alone (and is not stopped for touching it from the background).
  modes.input = program.stdin_is_terminal && (main_options.needs_screen || program.screen_is_drawn);
  modes.output = program.screen_is_drawn;
  modes.break_key_is_input = main_options.break_key_is_input;
  modes.cursor_shapes = terminal_has_cursor_shapes(term);
  TerminalRestore terminal;
  terminal.enter(modes);

  int output_errno = 0;  // the first failed write of the transcript
  std::unique_ptr<ConsolePresenter> presenter;
  TerminalPresenter* terminal_presenter = nullptr;
  if (program.screen_is_drawn) {
    RenderOptions options;
    options.cursor_shapes = modes.cursor_shapes;
    if (size.rows == kMinimumRows) options.rows = kMinimumRows;
    auto shown = std::make_unique<TerminalPresenter>(
        STDOUT_FILENO, options, terminal,
        main_options.needs_screen ? command_name(module) : std::string());
    terminal_presenter = shown.get();
    presenter = std::move(shown);
  } else {
    // A transcript that cannot be written (a full disk under the log) does not stop the run:
    // the bulletins are finished, and the failure is told at the end.
    presenter = std::make_unique<TranscriptPresenter>([&](std::string_view bytes) {
      if (output_errno == 0) output_errno = write_all(STDOUT_FILENO, bytes);
    });
  }
  program.error_output = [](std::string_view bytes) { write_all(STDERR_FILENO, bytes); };
  program.console.presenter = presenter.get();

  std::unique_ptr<KeySource> keys;
  if (program.stdin_is_terminal) {
    auto typed = std::make_unique<TerminalKeySource>(STDIN_FILENO);
    typed->set_wake(terminal.wake_fd(), [&terminal, terminal_presenter] {
      if (terminal_presenter != nullptr) {
        terminal_presenter->refresh();
      } else {
        (void)terminal.take_events();  // nothing drawn: nothing to repaint
      }
    });
    if (terminal_presenter != nullptr) {
      typed->set_hold([terminal_presenter] { return terminal_presenter->showing_size_message(); },
                      [terminal_presenter] { terminal_presenter->hold_key(); });
    }
    keys = std::move(typed);
  } else {
    keys = std::make_unique<StdinKeySource>(STDIN_FILENO);
  }
  program.keys = keys.get();

  ProgramOutcome outcome;
  try {
    outcome = run_program(program, body);
  } catch (...) {
    // Not a run-time error (memory ran out, say): the terminal is given back all the same.
    terminal.restore();
    throw;
  }
  // run_program has finished the console; the terminal's settings are given back here.
  terminal.restore();
  program.console.presenter = nullptr;
  // Below the last screen row, or in the error stream of a redirected run.
  if (!outcome.error_cause.empty()) write_all(STDERR_FILENO, outcome.error_cause + "\n");
  int status = exit_status(outcome);
  if (output_errno != 0) {
    write_all(STDERR_FILENO,
              command_name(module) + ": standard output: " + std::strerror(output_errno) + "\n");
    if (status == 0)
      status = error_for_errno(output_errno, ChannelMode::sequential_output, FileStep::writing);
  }
  return status;
}

}  // namespace tally
