#include "shared/program_end.h"

#include <new>
#include <string>
#include <thread>

namespace tally {
namespace {

constexpr int kChannelNumbers = 255;

// The one-line report of an error end. It always starts with a line end, so a report that
// follows a complete line leaves one empty line before it.
void report_error(Runtime& rt, const RuntimeError& failure) {
  rt.last_error = failure.number();
  rt.output.selected = 0;
  console_line_end(rt.console);
  std::string line(error_message(failure.number()));
  line += " in ";
  line += "module ";
  line += rt.module_name;
  line += " at address ";
  line += format_location(failure.where());
  console_write(rt.console, line);
  console_line_end(rt.console);
}

// Every channel is closed once. A close that fails has already released its channel, so after
// its report the next pass goes on with the channels still open; the bound only guards against
// a file layer that broke that promise.
void close_every_channel(Runtime& rt, CloseMode how) {
  for (int pass = 0; pass <= kChannelNumbers && any_channel_open(rt.files); ++pass) {
    try {
      close_all_channels(rt.files, how);
    } catch (const RuntimeError& failure) {
      report_error(rt, failure);
    }
  }
}

// Only a person at a terminal is asked for a key, and only after an error or a break. The files
// are already closed, so their data is on disk while the prompt waits.
void key_prompt(Runtime& rt) {
  if (rt.last_error == 0 || !rt.stdin_is_terminal || !rt.stdout_is_terminal) return;
  console_line_end(rt.console);
  console_write(rt.console, "Hit any key to return to system");
  // Keys typed while the program ran must not answer the prompt: wait a moment for any still
  // on their way, then drop them all.
  if (rt.key_prompt_pause.count() > 0) std::this_thread::sleep_for(rt.key_prompt_pause);
  if (rt.keys != nullptr) {
    rt.keys->discard_pending();
    (void)rt.keys->next_key();  // input that has ended counts as the key
  }
  console_line_end(rt.console);
}

int exit_status(const Runtime& rt) {
  return rt.last_error == kBreakMarker ? kBreakExitStatus : rt.last_error;
}

}  // namespace

void end_program(Runtime& rt) {
  rt.last_error = 0;
  throw ProgramEnd{0};
}

void break_end(Runtime& rt) {
  if (rt.keys != nullptr) rt.keys->discard_pending();
  rt.last_error = kBreakMarker;
  rt.output.selected = 0;
  // At the cursor, on the line of the typed text: no line end before or after it.
  console_write(rt.console, "*Break*");
  throw ProgramEnd{kBreakExitStatus};
}

int run_program(Runtime& rt, const std::function<void(Runtime&)>& body) {
  try {
    body(rt);
    rt.last_error = 0;  // a body that simply returns has reached the normal end
  } catch (const ProgramEnd&) {
    // end_program or break_end has set last_error.
  } catch (const RuntimeError& failure) {
    report_error(rt, failure);
  } catch (const std::bad_alloc&) {
    report_error(rt, RuntimeError(error::out_of_memory, location_of(__builtin_FILE(), __LINE__)));
  }
  // Only the normal end commits an output file still open; the error and break ends leave its
  // target as it was.
  close_every_channel(rt, rt.last_error == 0 ? CloseMode::commit : CloseMode::discard);
  key_prompt(rt);
  console_finish(rt.console);
  return exit_status(rt);
}

}  // namespace tally
