// The statistics generator: reads tallymon.cfg and USERS.DAT, writes the two bulletins.
#include <ctime>
#include <string>

#include "shared/command_line.h"
#include "shared/program_main.h"
#include "tallymon/run.h"
#include "tallymon/usage.h"

namespace {

// The day of the run as "MM-DD-YYYY", read once from the system clock in local time.
std::string current_date_text() {
  const std::time_t now = std::time(nullptr);
  char text[16] = "01-01-1980";
  if (const std::tm* local = std::localtime(&now))
    std::strftime(text, sizeof text, "%m-%d-%Y", local);
  return text;
}

}  // namespace

int main(int argc, char** argv) {
  if (const auto status = tally::answer_command_line(tally::kTallymonUsage, argc, argv))
    return *status;
  const std::string today = current_date_text();
  return tally::run_main("TALLYMON", {}, [&](tally::Program& program) {
    tally::run_tallymon(program.console, program.files, today);
  });
}
