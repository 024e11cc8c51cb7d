// tallyset: the configuration dialog that writes tallymon.cfg.
#include <new>

#include "shared/command_line.h"
#include "shared/memory_reserve.h"
#include "shared/platform.h"
#include "shared/program_main.h"
#include "tallymon/config_check.h"
#include "tallymon/run.h"
#include "tallyset/dialog.h"
#include "tallyset/usage.h"

namespace {

// Whether tallymon --check would find fault with the answers just written. Memory running out
// there leaves only the hint out: the answers are written all the same.
bool answers_have_findings() {
  try {
    return tally::check_main("tallyset", tally::current_date_text(), true, false) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return tally::run_with_memory_reserve("TALLYSET", argc <= 1, [&] {
    const tally::CommandLineAction action =
        tally::answer_command_line(tally::kTallysetUsage, argc, argv);
    if (action.kind == tally::CommandLineAction::Kind::answer) return action.answer.exit_status;
    const int status =
        tally::run_main("TALLYSET", {.break_key_is_input = true, .needs_screen = true},
                        [](tally::Program& program) {
                          tally::run_tallyset(program.console, program.files, *program.keys);
                        });
    // The terminal is given back by now: a file whose answers tallymon would find fault with is
    // named on standard error, below the dialog's last screen, written as every other line there
    // (the same bytes on every system).
    if (status == 0 && answers_have_findings()) {
      tally::native_platform()->write_error(
          "tallyset: tallymon would find problems in these answers; see 'tallymon --check'\n");
    }
    return status;
  });
}
