#include <unistd.h>

#include <cstdlib>
#include <memory>

#include "shared/file_system.h"
#include "shared/key_sources.h"
#include "shared/program_main.h"
#include "shared/terminal_posix.h"
#include "shared/transcript.h"

namespace tally {

int run_main(const std::string& module, bool break_key_is_input,
             const std::function<void(Runtime&)>& body) {
  Runtime rt(module, native_file_system());
  // Both facts are taken once, at start, and hold for the whole run.
  rt.stdin_is_terminal = isatty(STDIN_FILENO) == 1;
  rt.stdout_is_terminal = isatty(STDOUT_FILENO) == 1;

  TerminalModes modes;
  modes.input = rt.stdin_is_terminal;
  modes.output = rt.stdout_is_terminal;
  modes.break_key_is_input = break_key_is_input;
  modes.cursor_shapes = terminal_has_cursor_shapes(std::getenv("TERM"));
  enter_terminal_modes(modes);

  std::unique_ptr<ConsolePresenter> presenter;
  if (rt.stdout_is_terminal) {
    RenderOptions options;
    options.cursor_shapes = modes.cursor_shapes;
    presenter = std::make_unique<TerminalPresenter>(STDOUT_FILENO, options);
  } else {
    rt.console.screen.keep_departed = true;
    presenter = std::make_unique<TranscriptPresenter>(
        [](std::string_view bytes) { write_all(STDOUT_FILENO, bytes); });
  }
  rt.console.presenter = presenter.get();

  const std::unique_ptr<KeySource> keys = native_key_source(rt.stdin_is_terminal);
  rt.keys = keys.get();

  int status = 0;
  try {
    status = run_program(rt, body);
  } catch (...) {
    // Not a run-time error (memory ran out, say): the terminal is given back all the same.
    restore_terminal_modes();
    throw;
  }
  // run_program has finished the console; the keyboard's settings are restored here as well.
  console_finish(rt.console);
  restore_terminal_modes();
  rt.console.presenter = nullptr;
  return status;
}

}  // namespace tally
