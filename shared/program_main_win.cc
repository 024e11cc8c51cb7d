#include <windows.h>

#include <memory>

#include "shared/console_win.h"
#include "shared/file_system.h"
#include "shared/key_sources.h"
#include "shared/program_main.h"
#include "shared/transcript.h"

namespace tally {
namespace {

bool is_console(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr && GetConsoleMode(handle, &mode);
}

// Writes all of `bytes` to `handle`; gives up silently when the reader has gone.
void write_all(HANDLE handle, std::string_view bytes) {
  while (!bytes.empty()) {
    DWORD n = 0;
    const DWORD size = bytes.size() > 0x10000 ? 0x10000 : static_cast<DWORD>(bytes.size());
    if (!WriteFile(handle, bytes.data(), size, &n, nullptr) || n == 0) return;
    bytes.remove_prefix(n);
  }
}

}  // namespace

// TALLY_DRIVES is not read here: Windows has drive letters of its own, and a name's drive is the
// system's (resolve_name_for applies the DOS rules to them), so the channel table's map stays
// empty.
int run_main(const std::string& module, bool break_key_is_input,
             const std::function<void(Program&)>& body) {
  Program program(module, native_file_system());
  // Both facts are taken once, at start, and hold for the whole run.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  program.stdin_is_terminal = is_console(GetStdHandle(STD_INPUT_HANDLE));
  program.stdout_is_terminal = is_console(output);

  ConsoleModes modes;
  modes.input = program.stdin_is_terminal;
  modes.output = program.stdout_is_terminal;
  modes.break_key_is_input = break_key_is_input;
  ConsoleRestore console;
  console.enter(modes);

  std::unique_ptr<ConsolePresenter> presenter;
  if (program.stdout_is_terminal) {
    presenter = std::make_unique<WindowsConsolePresenter>(console);
  } else {
    presenter = std::make_unique<TranscriptPresenter>(
        [output](std::string_view bytes) { write_all(output, bytes); });
  }
  program.console.presenter = presenter.get();

  const std::unique_ptr<KeySource> keys = native_key_source(program.stdin_is_terminal);
  program.keys = keys.get();

  int status = 0;
  try {
    status = run_program(program, body);
  } catch (...) {
    // Not a run-time error (memory ran out, say): the console is given back all the same.
    console.restore();
    throw;
  }
  // run_program has finished the console; the keyboard's settings are restored here as well.
  console_finish(program.console);
  console.restore();
  program.console.presenter = nullptr;
  return status;
}

}  // namespace tally
