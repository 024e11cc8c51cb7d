// tallyset: the configuration dialog that writes tallymon.cfg.
#include "shared/command_line.h"
#include "shared/program_main.h"
#include "tallyset/dialog.h"
#include "tallyset/usage.h"

int main(int argc, char** argv) {
  if (const auto status = tally::answer_command_line(tally::kTallysetUsage, argc, argv))
    return *status;
  return tally::run_main("TALLYSET", {.break_key_is_input = true, .needs_screen = true},
                         [](tally::Program& program) {
                           tally::run_tallyset(program.console, program.files, *program.keys);
                         });
}
