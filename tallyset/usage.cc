/*
 * Gives tallyset's name and --help text as one constant; the text must end its last line itself,
 * because the manual reference is appended straight after it.
 */
#include "tallyset/usage.h"

namespace tally {

const ProgramUsage kTallysetUsage{
    "tallyset",
    "Usage: tallyset [--help | --version]\n"
    "Asks on two screens for the settings of tallymon and writes them to\n"
    "tallymon.cfg in the current directory, replacing an old file only after the\n"
    "last answer. The answers are typed at the terminal, or read from redirected\n"
    "standard input (CR ends an answer).\n"
    "Exit status: 0 written, 2 usage error, 130 Ctrl-C, else the error number.\n"};

}  // namespace tally
