#include "shared/command_line.h"

#include <algorithm>

#include "shared/manual_reference.h"

namespace tally {
namespace {

constexpr std::string_view kPreviewOption = "--preview";
constexpr std::string_view kPlainOption = "--plain";
constexpr std::string_view kColorPrefix = "--color=";

bool is_help_or_version(const std::string& arg) {
  return arg == "--help" || arg == "-h" || arg == "--version";
}

bool is_preview_part(const std::string& arg) {
  return arg == kPlainOption || arg.starts_with(kColorPrefix);
}

bool is_file_argument(const std::string& arg) {
  return !arg.empty() && arg.front() != '-';
}

CommandLineAction usage_error(const ProgramUsage& program, const std::string& words) {
  const std::string name(program.name);
  return {CommandLineAction::Kind::answer,
          {"", name + ": " + words + "\nTry '" + name + " --help'.\n", kUsageErrorExitStatus},
          {}};
}

CommandLineAction answer(CommandLineAnswer text) {
  return {CommandLineAction::Kind::answer, std::move(text), {}};
}

// The preview's arguments, each already known to be one of its own.
CommandLineAction preview_action(const ProgramUsage& program,
                                 const std::vector<std::string>& args) {
  PreviewRequest request;
  for (const std::string& arg : args) {
    if (arg == kPreviewOption) continue;
    if (arg == kPlainOption) {
      request.plain = true;
    } else if (arg.starts_with(kColorPrefix)) {
      const std::string when = arg.substr(kColorPrefix.size());
      if (when == "always") {
        request.color = ColorWhen::always;
      } else if (when == "never") {
        request.color = ColorWhen::never;
      } else if (when == "auto") {
        request.color = ColorWhen::automatic;
      } else {
        return usage_error(program, "--color takes always, never or auto, not '" + when + "'");
      }
    } else if (request.file.empty()) {
      request.file = arg;
    } else {
      return usage_error(program, "--preview shows one file; '" + arg + "' is a second");
    }
  }
  if (request.plain && !request.file.empty()) {
    return usage_error(program,
                       "--plain shows the plain bulletin tallymon.cfg names; it takes no FILE ('" +
                           request.file + "')");
  }
  return {CommandLineAction::Kind::preview, {}, request};
}

}  // namespace

std::string_view program_version() {
  return TALLY_VERSION;
}

CommandLineAction answer_command_line(const ProgramUsage& program,
                                      const std::vector<std::string>& args) {
  if (args.empty()) return {};
  const bool has_check = !program.check_option.empty();
  if (has_check && args.size() == 1 && args.front() == program.check_option)
    return {CommandLineAction::Kind::check, {}, {}};
  const bool previewing =
      program.previews && std::find(args.begin(), args.end(), kPreviewOption) != args.end();
  for (const std::string& arg : args) {
    if (has_check && arg == program.check_option)
      return usage_error(program, arg + " takes no other argument");
    if (previewing) {
      if (arg == kPreviewOption || is_preview_part(arg) || is_file_argument(arg)) continue;
      if (is_help_or_version(arg)) return usage_error(program, arg + " does not go with --preview");
    } else if (program.previews && is_preview_part(arg)) {
      return usage_error(program, arg + " goes with --preview");
    }
    if (!is_help_or_version(arg)) return usage_error(program, "unknown argument '" + arg + "'");
  }
  if (previewing) return preview_action(program, args);
  const std::string name(program.name);
  if (args.front() == "--version")
    return answer({name + " " + std::string(program_version()) + "\n", "", 0});
  return answer(
      {std::string(program.usage) + "See " + manual_reference(name, native_manual_form()) + ".\n",
       "", 0});
}

CommandLineAction answer_command_line(const ProgramUsage& program, int argc,
                                      const char* const* argv) {
  const std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + (argc > 0 ? argc : 0));
  return answer_command_line(program, args);
}

}  // namespace tally
