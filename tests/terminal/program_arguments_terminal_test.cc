// The command line of both programs, run for real in the board's directory: --help, -h and
// --version are answered, any other argument is a usage error, and neither runs the program,
// touches a file or changes the terminal's modes.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

// A board's directory in which either program would change files if it ran.
void prepare(const TempDir& dir) {
  write_sysop_only_board(dir);
  write_file(dir.file("out.ans"), "old bulletin");
  write_file(dir.file("out.asc"), "old bulletin");
}

// Every file of `dir` with its bytes.
std::map<std::string, std::string> files_of(const TempDir& dir) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    files[entry.path().filename().string()] = read_file(entry.path().string());
  }
  return files;
}

// The names of the files that `after` holds other than `before` did: new, changed or gone.
std::vector<std::string> changed_files(const std::map<std::string, std::string>& before,
                                       const std::map<std::string, std::string>& after) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : after) {
    const auto old = before.find(name);
    if (old == before.end() || old->second != bytes) names.push_back(name);
  }
  for (const auto& [name, bytes] : before) {
    if (!after.contains(name)) names.push_back(name);
  }
  return names;
}

// What went to the terminal, with the terminal's line ends turned back into "\n".
std::string written_to_terminal(const PtySession& session) {
  std::string text = session.output();
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

// Checks a --help text by what it must say: the arguments, the files, the exit statuses in one
// line, the manual page last.
void expect_usage(const std::string& program, const std::string& text,
                  const std::vector<std::string>& statuses, const std::string& options) {
  EXPECT_TRUE(text.starts_with("Usage: " + program + " [" + options + "]\n")) << text;
  EXPECT_TRUE(text.ends_with("\nSee " + program + "(1).\n")) << text;
  EXPECT_NE(text.find("tallymon.cfg"), std::string::npos) << text;
  const std::size_t line = text.find("\nExit status: ");
  ASSERT_NE(line, std::string::npos) << text;
  const std::string status_line = text.substr(line + 1, text.find('\n', line + 1) - line - 1);
  for (const std::string& status : statuses) {
    EXPECT_NE(status_line.find(" " + status + " "), std::string::npos) << status_line;
  }
  for (std::size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos;
       start = end + 1) {
    EXPECT_LE(end - start, 79u) << text.substr(start, end - start);
  }
}

// `text` is `expected`, or the program's --help text when `expected` is "usage".
void expect_output(const std::string& program, const std::string& text,
                   const std::string& expected) {
  if (expected != "usage") {
    EXPECT_EQ(text, expected);
  } else if (program == "tallyset") {
    expect_usage(program, text, {"0", "2", "130"}, "--help | --version");
  } else {
    expect_usage(program, text, {"0", "2"},
                 "--check | --preview [--plain | FILE] | --help | --version");
  }
}

TEST(ProgramArguments, AnsweredWithoutRunningTheProgram) {
  struct Row {
    std::string program;
    std::vector<std::string> args;
    std::string standard_output;  // "usage": the --help text, checked by expect_usage
    std::string standard_error;
    int status;
  };
  const std::string tallymon = TALLYMON_PATH;
  const std::string tallyset = TALLYSET_PATH;
  const Row rows[] = {
      {tallymon, {"--help"}, "usage", "", 0},
      {tallymon, {"-h"}, "usage", "", 0},
      {tallymon, {"--version"}, "tallymon 1.0.0\n", "", 0},
      {tallymon, {"x"}, "", "tallymon: unknown argument 'x'\nTry 'tallymon --help'.\n", 2},
      {tallymon,
       {"--verbose"},
       "",
       "tallymon: unknown argument '--verbose'\nTry 'tallymon --help'.\n",
       2},
      {tallymon,
       {"--help", "now"},
       "",
       "tallymon: unknown argument 'now'\nTry 'tallymon --help'.\n",
       2},
      {tallymon, {""}, "", "tallymon: unknown argument ''\nTry 'tallymon --help'.\n", 2},
      // The preview's own arguments without it, or a second file: nothing is shown.
      {tallymon,
       {"--plain"},
       "",
       "tallymon: --plain goes with --preview\nTry 'tallymon --help'.\n",
       2},
      {tallymon,
       {"--preview", "out.ans", "out.asc"},
       "",
       "tallymon: --preview shows one file; 'out.asc' is a second\nTry 'tallymon --help'.\n",
       2},
      {tallyset,
       {"--preview"},
       "",
       "tallyset: unknown argument '--preview'\nTry 'tallyset --help'.\n",
       2},
      {tallyset, {"--help"}, "usage", "", 0},
      {tallyset, {"-h"}, "usage", "", 0},
      {tallyset, {"--version"}, "tallyset 1.0.0\n", "", 0},
      {tallyset, {"x"}, "", "tallyset: unknown argument 'x'\nTry 'tallyset --help'.\n", 2},
      {tallyset, {"-"}, "", "tallyset: unknown argument '-'\nTry 'tallyset --help'.\n", 2},
  };
  for (const Row& row : rows) {
    const std::string name = std::filesystem::path(row.program).filename().string();
    // Standard output once into a pipe, once at the terminal with standard error.
    for (const bool capture : {true, false}) {
      std::string trace = name;
      for (const std::string& arg : row.args) trace += " '" + arg + "'";
      SCOPED_TRACE(trace + (capture ? ", standard output a pipe" : ", at the terminal"));
      TempDir dir;
      prepare(dir);
      const std::map<std::string, std::string> before = files_of(dir);
      PtyOptions options;
      options.program = row.program;
      options.args = row.args;
      options.working_directory = dir.path();
      options.capture_output = capture;
      PtySession session(options);
      ASSERT_EQ(session.wait_exit(), exited_with(row.status));

      // With standard output at the terminal, both streams show there.
      const std::string terminal = written_to_terminal(session);
      if (capture) {
        expect_output(name, session.captured_output(), row.standard_output);
        EXPECT_EQ(terminal, row.standard_error);
      } else {
        expect_output(name, terminal, row.standard_output + row.standard_error);
      }
      // Nothing but the answer reached the terminal: no screen, no mode sequence, no key asked.
      EXPECT_EQ(session.output().find('\x1b'), std::string::npos);
      const TerminalSettings settings = session.terminal_settings();
      EXPECT_TRUE(settings.echo && settings.canonical && settings.signals);
      EXPECT_EQ(changed_files(before, files_of(dir)), std::vector<std::string>{});
    }
  }
}

}  // namespace
}  // namespace tally::testing
