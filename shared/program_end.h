#pragma once
/// The three ends of a program: the normal end, the error end with its one-line report, and the
/// break end. The body of a program takes the normal end by returning; it takes the other two by
/// throwing (break_end, or a RuntimeError from anywhere), and run_program catches them (a
/// RuntimeError may be caught on the way and thrown on: runtime_errors.h). Each end closes every
/// file channel, asks for a key when a person is watching (after an error or a break), restores the
/// console and gives the exit status: 0 after a normal end, the error number after a run-time
/// error, 130 after the break end.

#include <functional>
#include <string>
#include <string_view>

#include "shared/console.h"
#include "shared/key_sources.h"
#include "shared/program.h"
#include "shared/runtime_errors.h"

namespace tally {

inline constexpr int kBreakExitStatus = 130;

/// How a run ended.
enum class EndKind { normal, error, interrupted };

/// The end a run took; `error_number` is that of the error end (0 otherwise), `error_cause` the
/// line naming the file and the cause of the error that decided it (error_cause_line; empty
/// otherwise), for standard error once the terminal is given back.
struct ProgramOutcome {
  EndKind kind = EndKind::normal;
  int error_number = 0;
  std::string error_cause;
};

/// The exit status of an outcome: 0, the error number, or kBreakExitStatus.
int exit_status(const ProgramOutcome& outcome);

/// Thrown by break_end; caught by run_program only.
struct BreakEnd {};

/// The break end: drops waiting keys, writes "*Break*" at the cursor with no line end, then the
/// program end with the key prompt; never returns.
[[noreturn]] void break_end(Console& console, KeySource& keys);

/// The program's name as a command, for its lines on standard error: the module name in lower
/// case ("TALLYMON" -> "tallymon").
std::string command_name(std::string_view module_name);

/// The line for standard error that names the file and the cause of `failure`
/// (error_cause_line), the file spelled as the system spells it: in the DOS form
/// ("C:\BBS\USERS.DAT") when `dos_names`, the file system having drive letters of its own.
std::string system_cause_line(std::string_view program, const RuntimeError& failure,
                              bool dos_names);

/// Runs `body` and takes whichever end it reaches: the normal end when it returns, the error or
/// the break end when it throws; returns that end (exit_status gives the exit status).
ProgramOutcome run_program(Program& program, const std::function<void(Program&)>& body);

}  // namespace tally
