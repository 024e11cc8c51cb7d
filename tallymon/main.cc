// The statistics generator: reads tallymon.cfg and USERS.DAT, writes the two bulletins; or, as
// its command line asks, checks the configuration or shows a bulletin.
#include <memory>
#include <string>

#include "shared/board_config.h"
#include "shared/command_line.h"
#include "shared/config_check.h"
#include "shared/memory_reserve.h"
#include "shared/platform.h"
#include "shared/program_main.h"
#include "tallymon/preview.h"
#include "tallymon/run.h"
#include "tallymon/usage.h"

int main(int argc, char** argv) {
  // Only a run has an error end's report; the check and the answers about the program do not.
  return tally::run_with_memory_reserve("TALLYMON", argc <= 1, [&] {
    const std::unique_ptr<tally::Platform> platform = tally::native_platform();
    const tally::CommandLineAction action =
        tally::answer_command_line(tally::kTallymonUsage, argc, argv);
    const std::string today = tally::current_date_text();
    switch (action.kind) {
      case tally::CommandLineAction::Kind::answer:
        return tally::write_command_line_answer(*platform, action.answer);
      case tally::CommandLineAction::Kind::check:
        return tally::run_main(*platform, "TALLYMON", {.writes_text = true},
                               [&](tally::Program& program) { tally::run_check(program, today); });
      case tally::CommandLineAction::Kind::preview:
        return tally::preview_main(*platform, action.preview);
      case tally::CommandLineAction::Kind::run:
        break;
    }
    return tally::run_main(*platform, "TALLYMON", {}, [&](tally::Program& program) {
      tally::run_tallymon(program.console, program.files, today, &program.warnings);
    });
  });
}
