#include "shared/program_end.h"

#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <thread>

#include "shared/file_names.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

constexpr int kChannelNumbers = 255;

// Where an error end's words go: the report on the console, or to standard error where nobody
// sees the screen (`to_error_stream` set).
struct ErrorReport {
  Console& console;
  std::string_view module_name;
  const std::function<void(std::string_view)>* to_error_stream;  // null: the console
  bool dos_names;    // the file system has drive letters: files are named in the DOS form
  bool report_line;  // false: the cause line alone, for a program that writes its own text
};

// The one-line report of an error end. It always starts with a line end, so a report that
// follows a complete line leaves one empty line before it. Where nobody sees the screen the
// report line itself goes to standard error, and the transcript keeps only the progress lines.
// Either way the line naming the file and the cause is kept in the outcome for standard error,
// the latest error's replacing an earlier one, and the run ends with this error.
void end_with_error(const ErrorReport& report, const RuntimeError& failure,
                    ProgramOutcome& outcome) {
  outcome.kind = EndKind::error;
  outcome.error_number = failure.number();
  outcome.error_cause =
      system_cause_line(command_name(report.module_name), failure, report.dos_names);
  if (!report.report_line) return;
  console_line_end(report.console);
  std::string line(error_message(failure.number()));
  line += " in module ";
  line += report.module_name;
  line += " at address ";
  line += format_location(failure.where());
  if (report.to_error_stream != nullptr) {
    (*report.to_error_stream)(line + "\n");
  } else {
    console_write(report.console, line);
    console_line_end(report.console);
  }
}

// Every channel is closed once. A close that fails has already released its channel, so after
// its report the next pass goes on with the channels still open; the bound only guards against
// a file layer that broke that promise. A failed close turns the end into an error end.
void close_every_channel(ChannelTable& files, const ErrorReport& report, CloseMode how,
                         ProgramOutcome& outcome) {
  for (int pass = 0; pass <= kChannelNumbers && any_channel_open(files); ++pass) {
    try {
      close_all_channels(files, how);
    } catch (const RuntimeError& failure) {
      end_with_error(report, failure, outcome);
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

std::string command_name(std::string_view module_name) {
  std::string name(module_name);
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return name;
}

std::string system_cause_line(std::string_view program, const RuntimeError& failure,
                              bool dos_names) {
  const ErrorCause& cause = failure.cause();
  if (!dos_names || cause.path.empty()) return error_cause_line(program, failure);
  // The file as the system itself spells it ("C:\BBS\USERS.DAT"), not the file layer's form.
  ErrorCause dos_cause = cause;
  dos_cause.path = dos_form(cause.path);
  return error_cause_line(program, RuntimeError(failure.number(), failure.where(), dos_cause));
}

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

void break_end(Console& console, KeySource& keys) {
  keys.discard_pending();
  // At the cursor, on the line of the typed text: no line end before or after it.
  console_write(console, "*Break*");
  throw BreakEnd{};
}

ProgramOutcome run_program(Program& program, const std::function<void(Program&)>& body) {
  ProgramOutcome outcome;
  const bool to_error_stream = program.error_output && !program.screen_is_drawn;
  const ErrorReport report{program.console, program.module_name,
                           to_error_stream ? &program.error_output : nullptr,
                           program.files.layer.has_drive_letters(), program.error_report_line};
  try {
    // The normal end is the body's return: no exception to throw and unwind on the common path.
    body(program);
  } catch (const BreakEnd&) {
    outcome.kind = EndKind::interrupted;
  } catch (const RuntimeError& failure) {
    end_with_error(report, failure, outcome);
  } catch (const std::bad_alloc&) {
    const RuntimeError failure(error::out_of_memory, location_of(__builtin_FILE(), __LINE__));
    end_with_error(report, failure, outcome);
  }
  // Only the normal end commits an output file still open; the error and break ends leave its
  // target as it was.
  const CloseMode how = outcome.kind == EndKind::normal ? CloseMode::commit : CloseMode::discard;
  close_every_channel(program.files, report, how, outcome);
  if (outcome.kind != EndKind::normal && program.stdin_is_terminal && program.screen_is_drawn)
    key_prompt(program.console, program.keys, program.key_prompt_pause);
  console_finish(program.console);
  return outcome;
}

}  // namespace tally
