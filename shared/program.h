#pragma once
/// One run of a program: everything it owns, made once by run_main (or by a test) and handed to
/// run_program. Its parts refer to one another (the channel table to the file layer, the console
/// to its presenter), so it is neither copied nor moved.

#include <chrono>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shared/console.h"
#include "shared/file_channels.h"
#include "shared/key_sources.h"

namespace tally {

struct Program {
  Program(std::string module, Files& layer) : module_name(std::move(module)), files(layer) {}
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  std::string module_name;  // eight characters: "TALLYMON" or "TALLYSET"
  ChannelTable files;
  Console console;
  KeySource* keys = nullptr;  // null: no keys at all (the key prompt takes none)
  bool stdin_is_terminal = false;
  // The console is drawn on standard output: a terminal it can be drawn on (can_draw_on), or on
  // Windows a console. Otherwise standard output gets the transcript.
  bool screen_is_drawn = false;
  // How long the key prompt waits before it drops the keys typed ahead of it.
  std::chrono::milliseconds key_prompt_pause{300};
  // Standard error. When the screen is not drawn, the error report goes here instead
  // of into the transcript. Null: there is none, and the report stays on the console.
  std::function<void(std::string_view)> error_output;
  // What the run went on past but the SysOp should know: run_main writes each to standard error
  // as "<program>: warning: ..." once the terminal is given back, before the error's line.
  std::vector<std::string> warnings;
  // Standard output, for a program that writes its own text there instead of drawing the
  // console (MainOptions::writes_text). Null where run_main does not make the run.
  std::function<void(std::string_view)> standard_output;
  // The error end writes its report line ("... in module ... at address ...") before the cause
  // line. False for a program that writes its own text (MainOptions::writes_text): the cause
  // line alone.
  bool error_report_line = true;
  // The exit status of the normal end, where the body has one to give (the check's findings).
  int exit_status = 0;
};

}  // namespace tally
