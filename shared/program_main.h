#pragma once
/// The common main of both programs: the console and keyboard set up for wherever standard
/// input and output lead, the program's body run to one of its ends, the exit status returned.

#include <functional>
#include <string>

#include "shared/command_line.h"
#include "shared/program_end.h"

namespace tally {

/// How a program uses the terminal.
struct MainOptions {
  /// Ctrl-C is a key (0x03) instead of the terminal's interrupt.
  bool break_key_is_input = false;
  /// The program is a dialog: it reads keys at a terminal even when its output goes elsewhere,
  /// and it cannot go on at a terminal that is too small or dumb to draw the console on.
  bool needs_screen = false;
};

/// Notes whether standard input is a terminal, and whether standard output is a terminal the
/// console can be drawn on (TERM set and not "dumb", at least 80 x 24); shows the console there
/// (or as a plain transcript otherwise); takes keys from the terminal in raw mode (or the bytes
/// of standard input) - a program that does not need the screen changes the input's modes only
/// when it also draws on the terminal. A program that needs the screen, at a terminal that is
/// too small or dumb, says so on standard error and returns kUsageErrorExitStatus (2) without doing
/// anything. A terminal whose settings cannot be read or changed is said so on standard error
/// (standard input, the call, its cause) and ends the run before anything is drawn, with the
/// error of a failing device (57 for EIO). Otherwise runs `body` through run_program, restores
/// the terminal and writes the error's line to standard error; settings that cannot be given
/// back are said so after it, and a run that was fine then ends with that error's number. `module` is the eight-character module name of the error
/// report. Returns the exit status: 0, the error number, 130 after the break end, or 2.
/// Made on the platform of this process (native_platform).
int run_main(const std::string& module, const MainOptions& options,
             const std::function<void(Program&)>& body);

class Platform;
/// The same run on `platform`: the policy above is this function's, the platform only answers
/// what it is asked (its facts, its terminal, presenter, keys and streams).
int run_main(Platform& platform, const std::string& module, const MainOptions& options,
             const std::function<void(Program&)>& body);

}  // namespace tally
