// The statistics generator: reads tallymon.cfg and USERS.DAT, writes the two bulletins; or, as
// its command line asks, checks the configuration or shows a bulletin.
#include <string>

#include "shared/command_line.h"
#include "shared/memory_reserve.h"
#include "shared/program_main.h"
#include "tallymon/config_check.h"
#include "tallymon/preview.h"
#include "tallymon/run.h"
#include "tallymon/usage.h"

int main(int argc, char** argv) {
  // Only a run has an error end's report; the check and the answers about the program do not.
  return tally::run_with_memory_reserve("TALLYMON", argc <= 1, [&] {
    const tally::CommandLineAction action =
        tally::answer_command_line(tally::kTallymonUsage, argc, argv);
    switch (action.kind) {
      case tally::CommandLineAction::Kind::answer:
        return action.answer.exit_status;
      case tally::CommandLineAction::Kind::check:
        return tally::check_main("tallymon", tally::current_date_text(), false, true);
      case tally::CommandLineAction::Kind::preview:
        return tally::preview_main(action.preview);
      case tally::CommandLineAction::Kind::run:
        break;
    }
    const std::string today = tally::current_date_text();
    return tally::run_main("TALLYMON", {}, [&](tally::Program& program) {
      tally::run_tallymon(program.console, program.files, today, &program.warnings);
    });
  });
}
