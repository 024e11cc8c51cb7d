#pragma once
/// The command line of both programs: --help (or -h) and --version are answered, a program's
/// check option and preview option (with their arguments) say what to run, any other argument
/// is a usage error, and no argument at all lets the program run. Decided before the program
/// touches the terminal or a file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tally {

/// What a program says about itself.
struct ProgramUsage {
  std::string_view name;            // "tallymon": the start of every message
  std::string_view usage;           // the text of --help, each line ended by "\n", but for its
                                    // last line: "See " and the manual (manual_reference.h)
  std::string_view check_option{};  // an option that runs the program another way ("--check")
  bool previews = false;            // --preview [FILE] [--plain] [--color=WHEN] shows a bulletin
};

/// The exit status of a usage error.
inline constexpr int kUsageErrorExitStatus = 2;

/// The answer to a command line that does not let the program run.
struct CommandLineAnswer {
  std::string standard_output;
  std::string standard_error;
  int exit_status = 0;
  friend bool operator==(const CommandLineAnswer&, const CommandLineAnswer&) = default;
};

/// When the preview writes SGR colours into its text: --color=always, --color=never or
/// --color=auto (the default; the text has none, as with never: the screen shows colours
/// wherever it is drawn).
enum class ColorWhen { automatic, always, never };

/// What --preview asks for: `file` (empty: the display-code bulletin tallymon.cfg names),
/// `plain` (the plain bulletin it names instead).
struct PreviewRequest {
  std::string file;
  bool plain = false;
  ColorWhen color = ColorWhen::automatic;
  friend bool operator==(const PreviewRequest&, const PreviewRequest&) = default;
};

/// What main does after the command line.
struct CommandLineAction {
  enum class Kind {
    answer,   // write `answer` and end with its exit status: help, version, a usage error
    run,      // the program's run
    check,    // the check option alone
    preview,  // the preview option, with `preview`
  };
  Kind kind = Kind::run;
  CommandLineAnswer answer;
  PreviewRequest preview;
  friend bool operator==(const CommandLineAction&, const CommandLineAction&) = default;
};

/// The package version, as "1.0.0".
std::string_view program_version();

/// What `args` (the arguments after the program name) ask for: no argument is the run; the
/// program's check option alone is the check; with a program that previews, --preview and at
/// most one FILE (an argument not starting with "-"), --plain (not with FILE) and --color=WHEN
/// is the preview. Otherwise the first argument that none of these takes is reported: the
/// check option with any other argument, --plain or --color without --preview, --help or
/// --version with --preview, an unknown argument; then a second FILE, --plain with FILE, an
/// unknown WHEN. With only --help, -h and --version the first one decides.
CommandLineAction answer_command_line(const ProgramUsage& program,
                                      const std::vector<std::string>& args);

/// For main: the same for the arguments of `argv` after the program name (main writes an
/// answer with write_command_line_answer).
CommandLineAction answer_command_line(const ProgramUsage& program, int argc,
                                      const char* const* argv);

}  // namespace tally
