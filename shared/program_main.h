#pragma once
/// The common main of both programs: the console and keyboard set up for wherever standard
/// input and output lead, the program's body run to one of its ends, the exit status returned.

#include <functional>
#include <string>

#include "shared/program_end.h"

namespace tally {

/// Notes whether standard input and standard output are terminals; shows the console on the
/// terminal (or as a plain transcript when standard output is not one); takes keys from the
/// terminal in raw mode (or the bytes of standard input); runs `body` through run_program and
/// restores the terminal. `module` is the eight-character module name of the error report;
/// `break_key_is_input` makes Ctrl-C a key (0x03) instead of the terminal's interrupt.
/// Returns the exit status: 0, the error number, or 130 after the break end.
int run_main(const std::string& module, bool break_key_is_input,
             const std::function<void(Program&)>& body);

}  // namespace tally
