#pragma once
/// The three ends of a program: the normal end, the error end with its one-line report, and the
/// break end. Each closes every file channel, asks for a key when a person is watching (after an
/// error or a break), restores the console and gives the exit status: 0 after a normal end, the
/// error number after a run-time error, 130 after the break end.

#include <chrono>
#include <functional>
#include <string>
#include <utility>

#include "shared/console.h"
#include "shared/file_channels.h"
#include "shared/key_sources.h"
#include "shared/runtime_errors.h"
#include "shared/text_output.h"

namespace tally {

inline constexpr int kBreakMarker = -1;  // last_error after the break end
inline constexpr int kBreakExitStatus = 130;

/// Everything one program run owns.
struct Runtime {
  Runtime(std::string module, FileSystem& fs) : module_name(std::move(module)), files(fs) {}
  std::string module_name;  // eight characters: "TALLYMON" or "TALLYSET"
  ChannelTable files;
  Console console;
  Output output{console, files};
  KeySource* keys = nullptr;
  bool stdin_is_terminal = false;
  bool stdout_is_terminal = false;
  int last_error = 0;
  // How long the key prompt waits before it drops the keys typed ahead of it.
  std::chrono::milliseconds key_prompt_pause{300};
};

/// Thrown by end_program and the break end; caught by run_program only.
struct ProgramEnd {
  int status;
};

/// The normal end; never returns (run_program, which must be running, closes and exits).
[[noreturn]] void end_program(Runtime& rt);

/// The break end: drops waiting keys, writes "*Break*" at the cursor with no line end, then the
/// program end with the key prompt; never returns.
[[noreturn]] void break_end(Runtime& rt);

/// Runs `body` and takes whichever end it reaches; returns the exit status. The only place that
/// catches RuntimeError.
int run_program(Runtime& rt, const std::function<void(Runtime&)>& body);

}  // namespace tally
