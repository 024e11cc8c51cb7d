#include "shared/command_line.h"

#include <cstdio>

#include "shared/manual_reference.h"

namespace tally {

std::string_view program_version() {
  return TALLY_VERSION;
}

std::optional<CommandLineAnswer> answer_command_line(const ProgramUsage& program,
                                                     const std::vector<std::string>& args) {
  if (args.empty()) return std::nullopt;
  const std::string name(program.name);
  const bool has_check = !program.check_option.empty();
  if (has_check && args.size() == 1 && args.front() == program.check_option) return std::nullopt;
  for (const std::string& arg : args) {
    if (has_check && arg == program.check_option) {
      return CommandLineAnswer{
          "", name + ": " + arg + " takes no other argument\nTry '" + name + " --help'.\n",
          kUsageErrorExitStatus};
    }
    if (arg != "--help" && arg != "-h" && arg != "--version") {
      return CommandLineAnswer{
          "", name + ": unknown argument '" + arg + "'\nTry '" + name + " --help'.\n",
          kUsageErrorExitStatus};
    }
  }
  if (args.front() == "--version") {
    return CommandLineAnswer{name + " " + std::string(program_version()) + "\n", "", 0};
  }
  return CommandLineAnswer{
      std::string(program.usage) + "See " + manual_reference(name, native_manual_form()) + ".\n",
      "", 0};
}

std::optional<int> answer_command_line(const ProgramUsage& program, int argc,
                                       const char* const* argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  const std::optional<CommandLineAnswer> answer = answer_command_line(program, args);
  if (!answer) return std::nullopt;
  std::fwrite(answer->standard_output.data(), 1, answer->standard_output.size(), stdout);
  std::fwrite(answer->standard_error.data(), 1, answer->standard_error.size(), stderr);
  std::fflush(stdout);
  return answer->exit_status;
}

}  // namespace tally
