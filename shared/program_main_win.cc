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

int run_main(const std::string& module, bool break_key_is_input,
             const std::function<void(Runtime&)>& body) {
  Runtime rt(module, native_file_system());
  // Both facts are taken once, at start, and hold for the whole run.
  const HANDLE output = GetStdHandle(STD_OUTPUT_HANDLE);
  rt.stdin_is_terminal = is_console(GetStdHandle(STD_INPUT_HANDLE));
  rt.stdout_is_terminal = is_console(output);

  ConsoleModes modes;
  modes.input = rt.stdin_is_terminal;
  modes.output = rt.stdout_is_terminal;
  modes.break_key_is_input = break_key_is_input;
  enter_console_modes(modes);

  std::unique_ptr<ConsolePresenter> presenter;
  if (rt.stdout_is_terminal) {
    presenter = std::make_unique<WindowsConsolePresenter>();
  } else {
    rt.console.screen.keep_departed = true;
    presenter = std::make_unique<TranscriptPresenter>(
        [output](std::string_view bytes) { write_all(output, bytes); });
  }
  rt.console.presenter = presenter.get();

  const std::unique_ptr<KeySource> keys = native_key_source(rt.stdin_is_terminal);
  rt.keys = keys.get();

  int status = 0;
  try {
    status = run_program(rt, body);
  } catch (...) {
    // Not a run-time error (memory ran out, say): the console is given back all the same.
    restore_console_modes();
    throw;
  }
  // run_program has finished the console; the keyboard's settings are restored here as well.
  console_finish(rt.console);
  restore_console_modes();
  rt.console.presenter = nullptr;
  return status;
}

}  // namespace tally
