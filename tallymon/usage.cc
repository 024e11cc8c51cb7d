#include "tallymon/usage.h"

namespace tally {

const ProgramUsage kTallymonUsage{
    "tallymon",
    "Usage: tallymon [--check | --preview [--plain | FILE] | --help | --version]\n"
    "Writes the average-user bulletin of a bulletin board system. Reads\n"
    "tallymon.cfg in the current directory and the user file USERS.DAT in the\n"
    "directory its second line names; writes the bulletin twice, as <base>.ans\n"
    "with the board's display codes and <base>.asc without colour codes, <base>\n"
    "being its third line. Shows its progress on standard output.\n"
    "Exit status: 0 done, 2 usage error, else the number of the run-time error.\n"
    "--check reads tallymon.cfg and the user file, changes nothing, and prints one\n"
    "line for each problem a run would meet (exit status 0 fine, 1 problems).\n"
    "--preview shows the bulletin <base>.ans as the board shows it to a caller\n"
    "(--plain: <base>.asc; FILE: any file of display codes); Esc or q ends it.\n"
    "Redirected it writes the screen's text in UTF-8, with SGR colours only\n"
    "after --color=always (--color=never and --color=auto: none).\n",
    "--check", true};

}  // namespace tally
