#pragma once
/// The command line of both programs: --help (or -h) and --version are answered, any other
/// argument is a usage error, and no argument at all lets the program run. Decided before the
/// program touches the terminal or a file.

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

/// The package version, as "1.0.0".
std::string_view program_version();

/// The answer to `args` (the arguments after the program name), or nullopt when there are none
/// and the program runs, or when the only argument is the program's check option. The first
/// argument that is not --help, -h or --version is reported (the check option with any other
/// argument too); otherwise the first argument decides.
std::optional<CommandLineAnswer> answer_command_line(const ProgramUsage& program,
                                                     const std::vector<std::string>& args);

/// For main: answers the command line, writing the answer to standard output and standard
/// error. Returns the exit status when the program is not to run.
std::optional<int> answer_command_line(const ProgramUsage& program, int argc,
                                       const char* const* argv);

}  // namespace tally
