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
  /// The program writes lines of text to standard output itself (Program::standard_output)
  /// instead of drawing the console: the console is not drawn there, even at a terminal, and
  /// the terminal keeps its modes.
  bool writes_text = false;
};

class Platform;

/// Notes whether standard input is a terminal, and whether standard output is a terminal the
/// console can be drawn on (TERM set and not "dumb", at least 80 x 24); shows the console there
/// (or as a plain transcript otherwise); takes keys from the terminal in raw mode (or the bytes
/// of standard input) - a program that does not need the screen changes the input's modes only
/// when it also draws on the terminal. A program that needs the screen, at a terminal that is
/// too small or dumb, says so on standard error and returns kUsageErrorExitStatus (2) without doing
/// anything; so does a TALLY_DRIVES that cannot be read, where the platform has one. A terminal
/// whose settings cannot be read or changed is said so on standard error (standard input, the
/// call, its cause) and ends the run before anything is drawn, with the error of a failing device
/// (57 for EIO). Otherwise runs `body` through run_program on the platform's file system,
/// restores the terminal and writes the run's warnings and the error's line to standard error;
/// settings that cannot be given back are said so after it, and a run that was fine then ends
/// with that error's number. A failed write of standard output is told there too, and decides
/// the status of a normal end. `module` is the eight-character module name of the error report.
/// Returns the exit status: the body's Program::exit_status (0 unless it sets one) after the
/// normal end, the error number, 130 after the break end, or 2. The policy is this function's;
/// the platform only answers what it is asked (its facts, its file system, terminal, presenter,
/// keys and streams).
int run_main(Platform& platform, const std::string& module, const MainOptions& options,
             const std::function<void(Program&)>& body);

/// Writes `answer` (to --help, --version or a usage error) to the platform's standard output
/// and standard error; returns its exit status.
int write_command_line_answer(Platform& platform, const CommandLineAnswer& answer);

}  // namespace tally
