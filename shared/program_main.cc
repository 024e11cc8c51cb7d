#include "shared/program_main.h"

#include <cstring>
#include <memory>

#include "shared/drive_map.h"
#include "shared/file_errors.h"
#include "shared/file_system.h"
#include "shared/platform.h"
#include "shared/program_end.h"
#include "shared/transcript.h"

namespace tally {
namespace {

// The line of a terminal setting that could not be read, changed or given back, and the exit
// status it gives: a failing device, as a file's read would be (57 for EIO).
std::string terminal_failure_line(const std::string& module,
                                  const TerminalGuard::Failure& failure) {
  using Step = TerminalGuard::Failure::Step;
  std::string line = command_name(module) + ": standard input: the terminal's settings cannot be ";
  line += failure.step == Step::reading    ? "read"
          : failure.step == Step::changing ? "changed"
                                           : "given back";
  line += std::string(" (") + failure.call + ": " + std::strerror(failure.errno_value) + ")";
  if (failure.step == Step::giving_back) line += "; `stty sane` resets them";
  return line + "\n";
}

int terminal_failure_status(const TerminalGuard::Failure& failure) {
  return error_for_errno(failure.errno_value, ChannelMode::sequential_input, FileStep::reading);
}

}  // namespace

int run_main(const std::string& module, const MainOptions& options,
             const std::function<void(Program&)>& body) {
  const std::unique_ptr<Platform> platform = native_platform();
  return run_main(*platform, module, options, body);
}

int run_main(Platform& platform, const std::string& module, const MainOptions& main_options,
             const std::function<void(Program&)>& body) {
  // Checked before the terminal is touched: a bad map ends the run as a usage error.
  DriveMap drives;
  if (const char* text = platform.drive_map_text()) {
    std::string problem;
    if (!parse_drive_map(text, drives, problem)) {
      platform.write_error(command_name(module) + ": " + problem + "\n");
      return kUsageErrorExitStatus;
    }
  }
  Program program(module, native_file_system());
  program.files.drives = std::move(drives);
  // Both facts are taken once, at start, and hold for the whole run.
  program.stdin_is_terminal = platform.input_is_terminal();
  const OutputScreen screen = platform.output_screen();
  if (screen.is_terminal) {
    if (screen.refusal.empty()) {
      program.screen_is_drawn = true;
    } else if (main_options.needs_screen) {
      platform.write_error(command_name(module) + ": " + screen.refusal + "\n");
      return kUsageErrorExitStatus;
    }
  }
  platform.prepare_process();

  TerminalModes modes;
  // Keys are read as single keys by a dialog, and by any program for its key prompt, which only
  // comes when the screen is drawn; so a job whose output is redirected leaves the terminal
  // alone (and is not stopped for touching it from the background).
  modes.input = program.stdin_is_terminal && (main_options.needs_screen || program.screen_is_drawn);
  modes.output = program.screen_is_drawn;
  modes.break_key_is_input = main_options.break_key_is_input;
  modes.cursor_shapes = screen.cursor_shapes;
  TerminalGuard& terminal = platform.terminal();
  terminal.enter(modes);
  // Keys could not be read one at a time, nor typed lines be told ended: nothing is drawn and
  // nothing is run.
  if (const TerminalGuard::Failure failure = terminal.take_failure();
      failure.step != TerminalGuard::Failure::Step::none) {
    platform.write_error(terminal_failure_line(module, failure));
    return terminal_failure_status(failure);
  }

  int output_errno = 0;  // the first failed write of the transcript
  std::unique_ptr<ConsolePresenter> presenter;
  if (program.screen_is_drawn) {
    presenter =
        platform.screen_presenter(main_options.needs_screen ? command_name(module) : std::string());
  } else {
    // A transcript that cannot be written (a full disk under the log) does not stop the run:
    // the bulletins are finished, and the failure is told at the end.
    presenter = std::make_unique<TranscriptPresenter>([&](std::string_view bytes) {
      if (output_errno == 0) output_errno = platform.write_output(bytes);
    });
  }
  program.error_output = [&platform](std::string_view bytes) { platform.write_error(bytes); };
  program.console.presenter = presenter.get();

  const std::unique_ptr<KeySource> keys = platform.key_source(program.stdin_is_terminal);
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
  for (const std::string& warning : program.warnings)
    platform.write_error(command_name(module) + ": warning: " + warning + "\n");
  if (!outcome.error_cause.empty()) platform.write_error(outcome.error_cause + "\n");
  int status = exit_status(outcome);
  // A run that was fine does not end in 0 with the terminal left in the program's settings.
  if (const TerminalGuard::Failure failure = terminal.take_failure();
      failure.step != TerminalGuard::Failure::Step::none) {
    platform.write_error(terminal_failure_line(module, failure));
    if (status == 0) status = terminal_failure_status(failure);
  }
  if (output_errno != 0) {
    platform.write_error(command_name(module) +
                         ": standard output: " + std::strerror(output_errno) + "\n");
    if (status == 0)
      status = error_for_errno(output_errno, ChannelMode::sequential_output, FileStep::writing);
  }
  return status;
}

}  // namespace tally
