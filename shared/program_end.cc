#include "shared/program_end.h"

#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "shared/runtime_errors.h"

namespace tally {
namespace {

constexpr int kChannelNumbers = 255;

// The one-line report of an error end. It always starts with a line end, so a report that
// follows a complete line leaves one empty line before it.
void report_error(Console& console, std::string_view module_name, const RuntimeError& failure) {
  console_line_end(console);
  std::string line(error_message(failure.number()));
  line += " in module ";
  line += module_name;
  line += " at address ";
  line += format_location(failure.where());
  console_write(console, line);
  console_line_end(console);
}

// Every channel is closed once. A close that fails has already released its channel, so after
// its report the next pass goes on with the channels still open; the bound only guards against
// a file layer that broke that promise. A failed close turns the end into an error end.
void close_every_channel(ChannelTable& files, Console& console, std::string_view module_name,
                         CloseMode how, ProgramOutcome& outcome) {
  for (int pass = 0; pass <= kChannelNumbers && any_channel_open(files); ++pass) {
    try {
      close_all_channels(files, how);
    } catch (const RuntimeError& failure) {
      report_error(console, module_name, failure);
      outcome = {EndKind::error, failure.number()};
    }
  }
}

// Only a person at a terminal is asked for a key, and only after an error or a break. The files
// are already closed, so their data is on disk while the prompt waits.
void key_prompt(Console& console, KeySource* keys, std::chrono::milliseconds pause) {
  console_line_end(console);
  console_write(console, "Hit any key to return to system");
  // Keys typed while the program ran must not answer the prompt: wait a moment for any still
  // on their way, then drop them all.
  if (pause.count() > 0) std::this_thread::sleep_for(pause);
  if (keys != nullptr) {
    keys->discard_pending();
    (void)keys->next_key();  // input that has ended counts as the key
  }
  console_line_end(console);
}

}  // namespace

int exit_status(const ProgramOutcome& outcome) {
  switch (outcome.kind) {
    case EndKind::normal:
      return 0;
    case EndKind::error:
      return outcome.error_number;
    case EndKind::interrupted:
      return kBreakExitStatus;
  }
  return outcome.error_number;
}

void end_program() {
  throw NormalEnd{};
}

void break_end(Console& console, KeySource& keys) {
  keys.discard_pending();
  // At the cursor, on the line of the typed text: no line end before or after it.
  console_write(console, "*Break*");
  throw BreakEnd{};
}

int run_program(Program& program, const std::function<void(Program&)>& body) {
  ProgramOutcome outcome;
  try {
    body(program);
  } catch (const NormalEnd&) {
  } catch (const BreakEnd&) {
    outcome.kind = EndKind::interrupted;
  } catch (const RuntimeError& failure) {
    report_error(program.console, program.module_name, failure);
    outcome = {EndKind::error, failure.number()};
  } catch (const std::bad_alloc&) {
    const RuntimeError failure(error::out_of_memory, location_of(__builtin_FILE(), __LINE__));
    report_error(program.console, program.module_name, failure);
    outcome = {EndKind::error, failure.number()};
  }
  // Only the normal end commits an output file still open; the error and break ends leave its
  // target as it was.
  const CloseMode how = outcome.kind == EndKind::normal ? CloseMode::commit : CloseMode::discard;
  close_every_channel(program.files, program.console, program.module_name, how, outcome);
  if (outcome.kind != EndKind::normal && program.stdin_is_terminal && program.stdout_is_terminal)
    key_prompt(program.console, program.keys, program.key_prompt_pause);
  console_finish(program.console);
  return exit_status(outcome);
}

}  // namespace tally
