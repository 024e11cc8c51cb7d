#include "tallymon/usage.h"

namespace tally {

const ProgramUsage kTallymonUsage{
    "tallymon",
    "Usage: tallymon [--help | --version]\n"
    "Writes the average-user bulletin of a bulletin board system. Reads\n"
    "tallymon.cfg in the current directory and the user file USERS.DAT in the\n"
    "directory its second line names; writes the bulletin twice, as <base>.ans\n"
    "with the board's display codes and <base>.asc plain, <base> being its third\n"
    "line. Shows its progress on standard output.\n"
    "Exit status: 0 done, 2 usage error, else the number of the run-time error.\n"};

}  // namespace tally
