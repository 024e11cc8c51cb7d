#include "shared/program_main.h"

#include <cstring>
#include <memory>

#include "shared/drive_map.h"
#include "shared/file_errors.h"
#include "shared/platform.h"
#include "shared/program_end.h"
#include "shared/transcript.h"

namespace tally {
namespace {

// The drive map of TALLY_DRIVES, where the platform has one. Checked before the terminal is
// touched: a map that cannot be read ends the run as a usage error. False after saying so.
bool take_drive_map(Platform& platform, const std::string& module, DriveMap& drives) {
  const char* text = platform.drive_map_text();
  if (text == nullptr) return true;
  std::string problem;
  if (parse_drive_map(text, drives, problem)) return true;
  platform.write_error(command_name(module) + ": " + problem + "\n");
  return false;
}

// Whether the console is drawn on standard output, decided once at start. False, after saying
// so, for a program that needs the screen at a terminal the console cannot be drawn on.
bool take_screen(Platform& platform, const std::string& module, const MainOptions& options,
                 const OutputScreen& screen, Program& program) {
  if (!screen.is_terminal || options.writes_text) return true;
  if (screen.refusal.empty()) {
    program.screen_is_drawn = true;
  } else if (options.needs_screen) {
    platform.write_error(command_name(module) + ": " + screen.refusal + "\n");
    return false;
  }
  return true;
}

TerminalModes terminal_modes(const MainOptions& options, const OutputScreen& screen,
                             const Program& program) {
  TerminalModes modes;
  // Keys are read as single keys by a dialog, and by any program for its key prompt, which only
  // comes when the screen is drawn; so a job whose output is redirected leaves the terminal
  // alone (and is not stopped for touching it from the background).
  modes.input = program.stdin_is_terminal && (options.needs_screen || program.screen_is_drawn);
  modes.output = program.screen_is_drawn;
  modes.break_key_is_input = options.break_key_is_input;
  modes.cursor_shapes = screen.cursor_shapes;
  return modes;
}

// Standard output as the run writes it: the transcript and the program's own text. A write
// that fails (a full disk under the log) does not stop the run: the bulletins are finished, and
// the failure is told at the end. Holds the first failure's errno.
class StandardOutput {
 public:
  explicit StandardOutput(Platform& platform) : platform_(platform) {}
  void write(std::string_view bytes) {
    if (failure_ == 0) failure_ = platform_.write_output(bytes);
  }
  int failure() const { return failure_; }

 private:
  Platform& platform_;
  int failure_ = 0;
};

std::unique_ptr<ConsolePresenter> presenter_for(Platform& platform, const std::string& module,
                                                const MainOptions& options, const Program& program,
                                                StandardOutput& output) {
  if (program.screen_is_drawn)
    return platform.screen_presenter(options.needs_screen ? command_name(module) : std::string());
  return std::make_unique<TranscriptPresenter>(
      [&output](std::string_view bytes) { output.write(bytes); });
}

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

// Runs the body with the terminal entered, and gives the terminal back at every end.
ProgramOutcome run_in_terminal(TerminalGuard& terminal, Program& program,
                               const std::function<void(Program&)>& body) {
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
  return outcome;
}

// The exit status, after the lines of standard error that come below the last screen row (or
// in the error stream of a redirected run).
int tell_end(Platform& platform, const std::string& module, const ProgramOutcome& outcome,
             const Program& program, const StandardOutput& output) {
  for (const std::string& warning : program.warnings)
    platform.write_error(command_name(module) + ": warning: " + warning + "\n");
  if (!outcome.error_cause.empty()) platform.write_error(outcome.error_cause + "\n");
  int status = outcome.kind == EndKind::normal ? program.exit_status : exit_status(outcome);
  // A run that was fine does not end in 0 with the terminal left in the program's settings.
  if (const TerminalGuard::Failure failure = platform.terminal().take_failure();
      failure.step != TerminalGuard::Failure::Step::none) {
    platform.write_error(terminal_failure_line(module, failure));
    if (status == 0) status = terminal_failure_status(failure);
  }
  if (output.failure() != 0) {
    platform.write_error(command_name(module) +
                         ": standard output: " + std::strerror(output.failure()) + "\n");
    if (outcome.kind == EndKind::normal)
      status = error_for_errno(output.failure(), ChannelMode::sequential_output, FileStep::writing);
  }
  return status;
}

}  // namespace

int run_main(Platform& platform, const std::string& module, const MainOptions& main_options,
             const std::function<void(Program&)>& body) {
  DriveMap drives;
  if (!take_drive_map(platform, module, drives)) return kUsageErrorExitStatus;
  Program program(module, platform.files());
  program.files.drives = std::move(drives);
  // Both facts are taken once, at start, and hold for the whole run.
  program.stdin_is_terminal = platform.input_is_terminal();
  const OutputScreen screen = platform.output_screen();
  if (!take_screen(platform, module, main_options, screen, program)) return kUsageErrorExitStatus;
  platform.prepare_process();
  TerminalGuard& terminal = platform.terminal();
  terminal.enter(terminal_modes(main_options, screen, program));
  // Keys could not be read one at a time, nor typed lines be told ended: nothing is drawn and
  // nothing is run.
  if (const TerminalGuard::Failure failure = terminal.take_failure();
      failure.step != TerminalGuard::Failure::Step::none) {
    platform.write_error(terminal_failure_line(module, failure));
    return terminal_failure_status(failure);
  }

  StandardOutput output(platform);
  const std::unique_ptr<ConsolePresenter> presenter =
      presenter_for(platform, module, main_options, program, output);
  program.error_output = [&platform](std::string_view bytes) { platform.write_error(bytes); };
  program.standard_output = [&output](std::string_view bytes) { output.write(bytes); };
  program.error_report_line = !main_options.writes_text;
  program.console.presenter = presenter.get();
  const std::unique_ptr<KeySource> keys = platform.key_source(program.stdin_is_terminal);
  program.keys = keys.get();

  const ProgramOutcome outcome = run_in_terminal(terminal, program, body);
  program.console.presenter = nullptr;
  return tell_end(platform, module, outcome, program, output);
}

int write_command_line_answer(Platform& platform, const CommandLineAnswer& answer) {
  if (!answer.standard_output.empty()) (void)platform.write_output(answer.standard_output);
  if (!answer.standard_error.empty()) platform.write_error(answer.standard_error);
  return answer.exit_status;
}

}  // namespace tally
