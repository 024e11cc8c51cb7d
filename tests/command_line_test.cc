#include "shared/command_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "shared/manual_reference.h"

namespace tally {
namespace {

const ProgramUsage kProgram{"tallymon", "Usage: tallymon\n"};

// The text ends by naming the manual as this platform's build has it.
CommandLineAction answered(CommandLineAnswer answer) {
  return {CommandLineAction::Kind::answer, std::move(answer), {}};
}
CommandLineAction help() {
  return answered(
      {"Usage: tallymon\nSee " + manual_reference("tallymon", native_manual_form()) + ".\n", "",
       0});
}
CommandLineAction version() {
  return answered({"tallymon 1.0.0\n", "", 0});
}
CommandLineAction usage_error(const std::string& words) {
  return answered({"", "tallymon: " + words + "\nTry 'tallymon --help'.\n", 2});
}
CommandLineAction unknown(const std::string& arg) {
  return usage_error("unknown argument '" + arg + "'");
}
const CommandLineAction kRun{};
const CommandLineAction kCheck{CommandLineAction::Kind::check, {}, {}};
CommandLineAction preview(PreviewRequest request) {
  return {CommandLineAction::Kind::preview, {}, std::move(request)};
}

// An argument list and what the program is told to do with it.
struct AnswerRow {
  std::vector<std::string> args;
  CommandLineAction answer;
};

// Each row's arguments, given to `usage`'s program, get the row's answer.
void expect_answers(const ProgramUsage& usage, const std::vector<AnswerRow>& rows) {
  for (const AnswerRow& row : rows) {
    std::string trace;
    for (const std::string& arg : row.args) trace += "[" + arg + "]";
    SCOPED_TRACE(trace);
    EXPECT_EQ(answer_command_line(usage, row.args), row.answer);
  }
}

TEST(CommandLine, EachArgumentIsKnownOrAUsageError) {
  const std::vector<AnswerRow> rows = {
      {{}, kRun},
      {{"--help"}, help()},
      {{"-h"}, help()},
      {{"--version"}, version()},
      {{"--help", "--version"}, help()},
      {{"--version", "-h"}, version()},
      {{"x"}, unknown("x")},
      {{""}, unknown("")},
      {{"-"}, unknown("-")},
      {{"--"}, unknown("--")},
      {{"-H"}, unknown("-H")},
      {{"-hh"}, unknown("-hh")},
      {{"--HELP"}, unknown("--HELP")},
      {{"--hel"}, unknown("--hel")},
      {{"--help=x"}, unknown("--help=x")},
      {{"-v"}, unknown("-v")},
      {{"--version", "x"}, unknown("x")},
      {{"a", "b"}, unknown("a")},
      {{"two words"}, unknown("two words")},
  };
  expect_answers(kProgram, rows);
}

// A program with a check option runs for it alone; with anything else it is a usage error.
TEST(CommandLine, TheCheckOptionRunsAloneOnly) {
  const ProgramUsage checking{"tallymon", "Usage: tallymon\n", "--check"};
  const CommandLineAction alone = usage_error("--check takes no other argument");
  const std::vector<AnswerRow> rows = {
      {{"--check"}, kCheck},
      {{"--check", "x"}, alone},
      {{"--help", "--check"}, alone},
      {{"--check", "--check"}, alone},
      {{"--CHECK"}, unknown("--CHECK")},
      {{"--help"}, help()},
  };
  expect_answers(checking, rows);
  // A program without one knows no such option.
  EXPECT_EQ(answer_command_line(kProgram, {"--check"}), unknown("--check"));
}

TEST(CommandLine, ArgcAndArgvWithoutArgumentsLetTheProgramRun) {
  const char* just_the_name[] = {"tallymon", nullptr};
  EXPECT_EQ(answer_command_line(kProgram, 1, just_the_name), kRun);
  const char* nothing[] = {nullptr};
  EXPECT_EQ(answer_command_line(kProgram, 0, nothing), kRun);
}

// The preview takes at most one FILE, --plain without one, and --color=WHEN, in any order;
// everything else beside it is a usage error, and its parts without it are too.
TEST(CommandLine, ThePreviewTakesItsOwnArgumentsOnly) {
  const ProgramUsage previewing{"tallymon", "Usage: tallymon\n", "--check", true};
  const std::vector<AnswerRow> rows = {
      {{"--preview"}, preview({})},
      {{"--preview", "menu.ans"}, preview({"menu.ans", false, ColorWhen::automatic})},
      {{"menu.ans", "--preview"}, preview({"menu.ans", false, ColorWhen::automatic})},
      {{"--preview", "--plain"}, preview({"", true, ColorWhen::automatic})},
      {{"--color=always", "--preview"}, preview({"", false, ColorWhen::always})},
      {{"--preview", "--color=never", "a"}, preview({"a", false, ColorWhen::never})},
      {{"--preview", "--color=always", "--color=auto"}, preview({"", false, ColorWhen::automatic})},
      {{"--preview", "--plain", "--color=always"}, preview({"", true, ColorWhen::always})},
      {{"--preview", "a", "b"}, usage_error("--preview shows one file; 'b' is a second")},
      {{"--preview", "--plain", "a"},
       usage_error("--plain shows the plain bulletin tallymon.cfg names; it takes no FILE ('a')")},
      {{"--preview", "--color=red"}, usage_error("--color takes always, never or auto, not 'red'")},
      {{"--preview", "--color"}, unknown("--color")},
      {{"--preview", "-x"}, unknown("-x")},
      {{"--preview", ""}, unknown("")},
      {{"--preview", "--help"}, usage_error("--help does not go with --preview")},
      {{"--version", "--preview"}, usage_error("--version does not go with --preview")},
      {{"--preview", "--check"}, usage_error("--check takes no other argument")},
      {{"--plain"}, usage_error("--plain goes with --preview")},
      {{"--color=always"}, usage_error("--color=always goes with --preview")},
      {{"menu.ans"}, unknown("menu.ans")},
      {{"--PREVIEW"}, unknown("--PREVIEW")},
  };
  expect_answers(previewing, rows);
  // A program that does not preview (tallyset) knows none of it.
  EXPECT_EQ(answer_command_line(kProgram, {"--preview"}), unknown("--preview"));
  EXPECT_EQ(answer_command_line(kProgram, {"--plain"}), unknown("--plain"));
}

}  // namespace
}  // namespace tally
