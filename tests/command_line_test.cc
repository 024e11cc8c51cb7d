/*
 * Checks how arguments turn into an answer: output text, error text and exit status, or nullopt
 * when the program is to run. answer_command_line hands the answer back as a value, so the rows
 * compare it with what help(), version() and unknown() build, and nothing is launched.
 */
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
CommandLineAnswer help() {
  return {"Usage: tallymon\nSee " + manual_reference("tallymon", native_manual_form()) + ".\n", "",
          0};
}
CommandLineAnswer version() {
  return {"tallymon 1.0.0\n", "", 0};
}
CommandLineAnswer unknown(const std::string& arg) {
  return {"", "tallymon: unknown argument '" + arg + "'\nTry 'tallymon --help'.\n", 2};
}

// Arguments match whole and case-sensitively. The first known one decides, but an unknown one wins
// even after it: --version x is an error about x, and a b names only a.
TEST(CommandLine, EachArgumentIsKnownOrAUsageError) {
  struct Row {
    std::vector<std::string> args;
    std::optional<CommandLineAnswer> answer;
  };
  const Row rows[] = {
      {{}, std::nullopt},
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
  for (const Row& row : rows) {
    std::string trace;
    // The brackets tell an empty argument, [], from no argument at all.
    for (const std::string& arg : row.args) trace += "[" + arg + "]";
    SCOPED_TRACE(trace);
    EXPECT_EQ(answer_command_line(kProgram, row.args), row.answer);
  }
}

// A program with a check option runs for it alone; with anything else it is a usage error.
TEST(CommandLine, TheCheckOptionRunsAloneOnly) {
  const ProgramUsage checking{"tallymon", "Usage: tallymon\n", "--check"};
  const CommandLineAnswer alone{
      "", "tallymon: --check takes no other argument\nTry 'tallymon --help'.\n", 2};
  struct Row {
    std::vector<std::string> args;
    std::optional<CommandLineAnswer> answer;
  };
  // --help does not win beside --check as it does beside --version. --check alone gives nullopt,
  // just as no argument does, so the caller has to recognise it for itself.
  const Row rows[] = {
      {{"--check"}, std::nullopt},       {{"--check", "x"}, alone},
      {{"--help", "--check"}, alone},    {{"--check", "--check"}, alone},
      {{"--CHECK"}, unknown("--CHECK")}, {{"--help"}, help()},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(answer_command_line(checking, row.args), row.answer);
  }
  // A program without one knows no such option.
  EXPECT_EQ(answer_command_line(kProgram, {"--check"}), unknown("--check"));
}

TEST(CommandLine, ArgcAndArgvWithoutArgumentsLetTheProgramRun) {
  const char* just_the_name[] = {"tallymon", nullptr};
  EXPECT_EQ(answer_command_line(kProgram, 1, just_the_name), std::nullopt);
  // argc may be 0, with argv holding just its null end, so there may be no program name to skip.
  const char* nothing[] = {nullptr};
  EXPECT_EQ(answer_command_line(kProgram, 0, nothing), std::nullopt);
}

}  // namespace
}  // namespace tally
