// tallyset: the configuration dialog that writes tallymon.cfg.
#include <memory>
#include <new>

#include "shared/board_config.h"
#include "shared/command_line.h"
#include "shared/config_check.h"
#include "shared/memory_reserve.h"
#include "shared/platform.h"
#include "shared/program_main.h"
#include "tallyset/dialog.h"
#include "tallyset/usage.h"

namespace {

// Whether tallymon --check would find fault with the answers just written, checked quietly on
// the dialog's own channel table (all its channels closed), without the authority of
// tallymon's run. Memory running out there leaves only the hint out: the answers are written
// all the same.
bool answers_have_findings(tally::ChannelTable& files) {
  try {
    return tally::check_exit_status(
               tally::check_configuration(files, tally::current_date_text())) == 1;
  } catch (const std::bad_alloc&) {
    return false;
  }
}

}  // namespace

int main(int argc, char** argv) {
  return tally::run_with_memory_reserve("TALLYSET", argc <= 1, [&] {
    const std::unique_ptr<tally::Platform> platform = tally::native_platform();
    const tally::CommandLineAction action =
        tally::answer_command_line(tally::kTallysetUsage, argc, argv);
    if (action.kind == tally::CommandLineAction::Kind::answer)
      return tally::write_command_line_answer(*platform, action.answer);
    bool hint = false;
    const int status =
        tally::run_main(*platform, "TALLYSET", {.break_key_is_input = true, .needs_screen = true},
                        [&hint](tally::Program& program) {
                          tally::run_tallyset(program.console, program.files, *program.keys);
                          hint = answers_have_findings(program.files);
                        });
    // The terminal is given back by now: a file whose answers tallymon would find fault with is
    // named on standard error, below the dialog's last screen, written as every other line there
    // (the same bytes on every system).
    if (status == 0 && hint) {
      platform->write_error(
          "tallyset: tallymon would find problems in these answers; see 'tallymon --check'\n");
    }
    return status;
  });
}
