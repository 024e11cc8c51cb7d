// tallyset: the configuration dialog that writes tallymon.cfg. Arguments are ignored.
#include "shared/program_main.h"
#include "tallyset/dialog.h"

int main() {
  return tally::run_main("TALLYSET", true, [](tally::Program& program) {
    tally::run_tallyset(program.console, program.files, *program.keys);
  });
}
