// tallyset: the configuration dialog that writes tallymon.cfg.
#include "shared/command_line.h"
#include "shared/platform.h"
#include "shared/program_main.h"
#include "tallymon/config_check.h"
#include "tallymon/run.h"
#include "tallyset/dialog.h"
#include "tallyset/usage.h"

int main(int argc, char** argv) {
  if (const auto status = tally::answer_command_line(tally::kTallysetUsage, argc, argv))
    return *status;
  const int status = tally::run_main(
      "TALLYSET", {.break_key_is_input = true, .needs_screen = true}, [](tally::Program& program) {
        tally::run_tallyset(program.console, program.files, *program.keys);
      });
  // The terminal is given back by now: a file whose answers tallymon would find fault with is
  // named on standard error, below the dialog's last screen, written as every other line there
  // (the same bytes on every system).
  if (status == 0 && tally::check_main("tallyset", tally::current_date_text(), true, false) == 1) {
    tally::native_platform()->write_error(
        "tallyset: tallymon would find problems in these answers; see 'tallymon --check'\n");
  }
  return status;
}
