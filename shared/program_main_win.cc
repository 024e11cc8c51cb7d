#include <windows.h>

#include <cerrno>
#include <cstring>
#include <memory>

#include "shared/console_win.h"
#include "shared/file_errors.h"
#include "shared/file_system.h"
#include "shared/key_sources.h"
#include "shared/program_main.h"
#include "shared/transcript.h"
#include "shared/windows_errors.h"

namespace tally {
namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// Writes all of `bytes` to `handle`. Returns 0, or the errno of the write that failed (the
// Windows error mapped). A reader that has gone (a closed pipe) is no failure: the rest is
// dropped without a word, as nobody is left to read it.
int write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD size = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle, bytes.data(), size, &n, nullptr)) {
      const DWORD code = GetLastError();
      if (code == ERROR_BROKEN_PIPE || code == ERROR_NO_DATA) return 0;
      return errno_for_windows_error(code);
    }
    if (n == 0) return EIO;
    bytes.remove_prefix(n);
  }
  return 0;
}

}  // namespace

// TALLY_DRIVES is not read here: Windows has drive letters of its own, and a name's drive is the
// system's (resolve_name_for applies the DOS rules to them), so the channel table's map stays
// empty. A console is drawn on whatever its size: its buffer holds the 80 x 25 model, and the
// window scrolls over it. A console has no resizing or stopping for the program to follow.
int run_main(const std::string& module, const MainOptions& main_options,
             const std::function<void(Program&)>& body) {
  Program program(module, native_file_system());
  // Both facts are taken once, at start, and hold for the whole run.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  const HANDLE errors = GetStdHandle(STD_ERROR_HANDLE);
  program.stdin_is_terminal = is_console(GetStdHandle(STD_INPUT_HANDLE));
  program.screen_is_drawn = is_console(output);

  ConsoleModes modes;
  // Keys are read as single keys by a dialog, and by any program for its key prompt, which only
  // comes when the screen is drawn; a run whose output is redirected leaves the console alone.
  modes.input = program.stdin_is_terminal && (main_options.needs_screen || program.screen_is_drawn);
  modes.output = program.screen_is_drawn;
  modes.break_key_is_input = main_options.break_key_is_input;
  ConsoleRestore console;
  console.enter(modes);

  int output_errno = 0;  // the first failed write of the transcript
  std::unique_ptr<ConsolePresenter> presenter;
  if (program.screen_is_drawn) {
    presenter = std::make_unique<WindowsConsolePresenter>(console);
  } else {
    // A transcript that cannot be written (a full disk under the log) does not stop the run:
    // the bulletins are finished, and the failure is told at the end.
    presenter = std::make_unique<TranscriptPresenter>([&](std::string_view bytes) {
      if (output_errno == 0) output_errno = write_all(output, bytes);
    });
  }
  program.error_output = [errors](std::string_view bytes) { write_all(errors, bytes); };
  program.console.presenter = presenter.get();

  const std::unique_ptr<KeySource> keys = native_key_source(program.stdin_is_terminal);
  program.keys = keys.get();

  ProgramOutcome outcome;
  try {
    outcome = run_program(program, body);
  } catch (...) {
    // Not a run-time error (memory ran out, say): the console is given back all the same.
    console.restore();
    throw;
  }
  // run_program has finished the console; the console's settings are given back here.
  console.restore();
  program.console.presenter = nullptr;
  // Below the last screen row, or in the error stream of a redirected run.
  if (!outcome.error_cause.empty()) write_all(errors, outcome.error_cause + "\n");
  int status = exit_status(outcome);
  if (output_errno != 0) {
    write_all(errors,
              command_name(module) + ": standard output: " + std::strerror(output_errno) + "\n");
    if (status == 0)
      status = error_for_errno(output_errno, ChannelMode::sequential_output, FileStep::writing);
  }
  return status;
}

}  // namespace tally
