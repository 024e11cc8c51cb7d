// The statistics generator: reads tallymon.cfg and USERS.DAT, writes the two bulletins.
#include <string>

#include "shared/command_line.h"
#include "shared/program_main.h"
#include "tallymon/config_check.h"
#include "tallymon/run.h"
#include "tallymon/usage.h"

int main(int argc, char** argv) {
  if (const auto status = tally::answer_command_line(tally::kTallymonUsage, argc, argv))
    return *status;
  const std::string today = tally::current_date_text();
  // The command line let it through: with an argument, that is --check alone.
  if (argc > 1) return tally::check_main("tallymon", today, false);
  return tally::run_main("TALLYMON", {}, [&](tally::Program& program) {
    tally::run_tallymon(program.console, program.files, today, &program.warnings);
  });
}
