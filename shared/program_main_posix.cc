#include "shared/program_main.h"

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "shared/drive_map.h"
#include "shared/file_system.h"
#include "shared/key_sources.h"
#include "shared/terminal.h"
#include "shared/transcript.h"

namespace tally {
namespace {

constexpr int kUsageExitStatus = 2;

// The drive map from the environment; false after telling standard error what is wrong with it.
bool read_drive_map(const std::string& module, DriveMap& out) {
  const char* text = std::getenv(kDriveMapVariable);
  std::string problem;
  if (text == nullptr || parse_drive_map(text, out, problem)) return true;
  std::string program = module;
  std::transform(program.begin(), program.end(), program.begin(), [](char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  });
  std::fprintf(stderr, "%s: %s\n", program.c_str(), problem.c_str());
  return false;
}

}  // namespace

int run_main(const std::string& module, bool break_key_is_input,
             const std::function<void(Program&)>& body) {
  // Checked before the terminal is touched: a bad map ends the run as a usage error.
  DriveMap drives;
  if (!read_drive_map(module, drives)) return kUsageExitStatus;
  Program program(module, native_file_system());
  program.files.drives = std::move(drives);
  // Both facts are taken once, at start, and hold for the whole run.
  program.stdin_is_terminal = isatty(STDIN_FILENO) == 1;
  program.stdout_is_terminal = isatty(STDOUT_FILENO) == 1;

  // A file-size limit then fails the write with EFBIG, which is reported as a full disk,
  // instead of ending the process without a word.
  std::signal(SIGXFSZ, SIG_IGN);

  TerminalModes modes;
  modes.input = program.stdin_is_terminal;
  modes.output = program.stdout_is_terminal;
  modes.break_key_is_input = break_key_is_input;
  modes.cursor_shapes = terminal_has_cursor_shapes(std::getenv("TERM"));
  TerminalRestore terminal;
  terminal.enter(modes);

  std::unique_ptr<ConsolePresenter> presenter;
  if (program.stdout_is_terminal) {
    RenderOptions options;
    options.cursor_shapes = modes.cursor_shapes;
    presenter = std::make_unique<TerminalPresenter>(STDOUT_FILENO, options, terminal);
  } else {
    presenter = std::make_unique<TranscriptPresenter>(
        [](std::string_view bytes) { write_all(STDOUT_FILENO, bytes); });
  }
  program.console.presenter = presenter.get();

  const std::unique_ptr<KeySource> keys = native_key_source(program.stdin_is_terminal);
  program.keys = keys.get();

  int status = 0;
  try {
    status = run_program(program, body);
  } catch (...) {
    // Not a run-time error (memory ran out, say): the terminal is given back all the same.
    terminal.restore();
    throw;
  }
  // run_program has finished the console; the keyboard's settings are restored here as well.
  console_finish(program.console);
  terminal.restore();
  program.console.presenter = nullptr;
  return status;
}

}  // namespace tally
