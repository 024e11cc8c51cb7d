// tallymon run for real: in a pseudo-terminal, its nine console lines and their colours read
// back through libvterm, and with redirected input and output, its plain transcript.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"
#include "terminal/shown_rows.h"

namespace tally::testing {
namespace {

// `text` as a regular expression that matches exactly it.
std::string regex_quoted(const std::string& text) {
  static const std::regex special(R"([.^$|()\[\]{}*+?\\])");
  return std::regex_replace(text, special, R"(\$&)");
}

// The cause of a missing tallymon.cfg, and where the SysOp finds it.
constexpr const char* kNoConfigurationHere =
    "No such file or directory (run tallymon in the board's directory, where tallyset wrote "
    "tallymon.cfg)";

// A directory with a configuration and a user file of two users, the SysOp counted.
void prepare(const TempDir& dir) {
  write_file(dir.file("tallymon.cfg"), config_text(ConfigLines{}));
  write_file(dir.file("USERS.DAT"), sysop_and_caller_file());
}

TEST(TallymonTerminal, NineLinesInTheirColours) {
  TempDir dir;
  prepare(dir);
  PtyOptions options;
  options.program = TALLYMON_PATH;
  options.working_directory = dir.path();
  PtySession session(options);
  ASSERT_EQ(session.wait_exit(), exited_with(0));

  const std::vector<ExpectedRow> rows = {
      {0, {{0, "- TALLYMON v1.00", 10}, {16, "   by Varnholt", 13}}},
      {1, {}},
      {2, {{0, "Reading config file....", 12}}},
      {3, {{0, "Reading .\\users.dat file....", 9}}},
      {4, {{0, "Writing ANSI output file.....", 11}}},
      {5, {{0, "Writing ASCII output file.....", 14}}},
      {6, {}},
      {7, {}},
      {8, {{0, "All done......", 15}}},
      {9, {}},
  };
  expect_shown(session, rows);
  EXPECT_TRUE(session.autowrap());
  EXPECT_NE(read_file(dir.file("out.ans")), "<missing>");
  EXPECT_NE(read_file(dir.file("out.asc")), "<missing>");
}

TEST(TallymonTerminal, RedirectedRunsWriteATranscript) {
  struct Row {
    const char* what;
    bool with_config;
    int status;
    std::string transcript;  // the whole transcript, or only its start when not `whole`:
    bool whole;              // the report's location that follows is the program's own
  };
  const Row rows[] = {
      {"complete run", true, 0, kCompleteRunTranscript, true},
      // The progress lines only; the report goes to standard error.
      {"no configuration", false, 53,
       "- TALLYMON v1.00   by Varnholt\n"
       "\n"
       "Reading config file....\n",
       true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    prepare(dir);
    if (!row.with_config) std::filesystem::remove(dir.file("tallymon.cfg"));
    const RedirectedRun run = run_redirected(TALLYMON_PATH, {}, dir.path(), "");
    ASSERT_EQ(run.status, exited_with(row.status));
    if (row.whole) {
      EXPECT_EQ(run.output, row.transcript);
    } else {
      EXPECT_EQ(run.output.substr(0, row.transcript.size()), row.transcript);
    }
    EXPECT_EQ(run.output.find("Hit any key"), std::string::npos);
    EXPECT_EQ(run.output.find('\x1b'), std::string::npos);
  }
}

// A transcript that cannot be written does not cost the bulletins: they are finished, and the
// failed write is told on standard error with the exit status of a full disk.
TEST(TallymonTerminal, FullStandardOutputIsReportedAfterTheBulletins) {
  TempDir dir;
  prepare(dir);
  PtyOptions options;
  options.program = TALLYMON_PATH;
  options.working_directory = dir.path();
  options.output_file = "/dev/full";
  options.capture_error = true;
  PtySession session(options);
  ASSERT_EQ(session.wait_exit(), exited_with(61)) << session.captured_error();
  EXPECT_EQ(session.captured_error(), "tallymon: standard output: No space left on device\n");
  EXPECT_TRUE(read_file(dir.file("out.ans")).starts_with("%CL")) << read_file(dir.file("out.ans"));
  EXPECT_NE(read_file(dir.file("out.asc")).find("My BBS"), std::string::npos);
  EXPECT_EQ(session.output(), "");  // the terminal was neither drawn on nor changed
}

// An error end says on standard error which file failed and why, after its report line: the
// path as the file system was asked for it with the system's text for the errno, or the
// program's message, or the message and its reason where no file is involved.
TEST(TallymonTerminal, ErrorLinesNameTheFileAndTheCause) {
  struct Row {
    const char* what;
    std::function<void(const TempDir&)> arrange;
    int status;
    const char* message;                              // of the report
    std::function<std::string(const TempDir&)> line;  // on standard error after the report
  };
  const Row rows[] = {
      {"no configuration",
       [](const TempDir& d) { std::filesystem::remove(d.file("tallymon.cfg")); }, 53,
       "File not found",
       [](const TempDir& d) {
         return "tallymon: " + d.file("tallymon.cfg") + ": " + kNoConfigurationHere;
       }},
      {"user directory missing",
       [](const TempDir& d) {
         ConfigLines c;
         c.users_dir = "data";
         write_file(d.file("tallymon.cfg"), config_text(c));
       },
       76, "Path not found",
       [](const TempDir& d) {
         return "tallymon: " + d.file("data") + ": No such file or directory";
       }},
      {"bulletin directory missing",
       [](const TempDir& d) {
         ConfigLines c;
         c.output_base = "gone\\avg";
         write_file(d.file("tallymon.cfg"), config_text(c));
       },
       76, "Path not found",
       [](const TempDir& d) {
         return "tallymon: " + d.file("gone") + ": No such file or directory";
       }},
      {"configuration cut short",
       [](const TempDir& d) { write_file(d.file("tallymon.cfg"), "My BBS\r\n.\r\n"); }, 62,
       "Input past end of file",
       [](const TempDir&) {
         return std::string(
             "tallymon: tallymon.cfg line 2: the file ends before the bulletins' name (value 3 "
             "of 11)");
       }},
      {"user directory a file",
       [](const TempDir& d) {
         ConfigLines c;
         c.users_dir = "USERS.DAT";
         write_file(d.file("tallymon.cfg"), config_text(c));
       },
       76, "Path not found",
       [](const TempDir& d) { return "tallymon: " + d.file("USERS.DAT") + ": Not a directory"; }},
      // The replacement works through the target's directory, but the line names the target.
      {"bulletin a pipe without reader",
       [](const TempDir& d) { ASSERT_EQ(::mkfifo(d.file("out.ans").c_str(), 0644), 0); }, 68,
       "Device unavailable",
       [](const TempDir& d) {
         return "tallymon: " + d.file("out.ans") + ": No such device or address";
       }},
      {"no user counted", write_board_counting_no_user, 6, "Overflow",
       [](const TempDir&) { return std::string("tallymon: Overflow: no user was counted"); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    prepare(dir);
    row.arrange(dir);
    const RedirectedRun run = run_redirected(TALLYMON_PATH, {}, dir.path(), "");
    ASSERT_EQ(run.status, exited_with(row.status)) << run.error;
    EXPECT_TRUE(
        run.output.starts_with("- TALLYMON v1.00   by Varnholt\n\nReading config file....\n"))
        << run.output;
    EXPECT_EQ(run.output.find(" in module "), std::string::npos) << run.output;
    EXPECT_TRUE(std::regex_match(
        run.error, std::regex(std::string(row.message) +
                              " in module TALLYMON at address [0-9A-F]{4}:[0-9A-F]{4}\n" +
                              regex_quoted(row.line(dir)) + "\n")))
        << run.error;
  }

  // At a terminal the line comes below the last screen row, once the terminal is given back.
  TempDir dir;
  prepare(dir);
  std::filesystem::remove(dir.file("tallymon.cfg"));
  PtyOptions options;
  options.program = TALLYMON_PATH;
  options.working_directory = dir.path();
  PtySession session(options);
  ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"));
  // Keys typed before the prompt is ready are dropped: type until one is taken.
  std::optional<ExitStatus> status;
  for (int tries = 0; !status && tries < 100; ++tries) {
    session.send("x");
    status = session.wait_exit(std::chrono::milliseconds(200));
  }
  ASSERT_EQ(status, exited_with(53));
  const CursorPosition end = session.cursor();
  ASSERT_GT(end.row, 0);
  // The line is longer than a row: the terminal wraps it over the rows after the prompt.
  int prompt_row = end.row - 1;
  while (prompt_row > 0 && session.row_text(prompt_row) != "Hit any key to return to system")
    --prompt_row;
  std::string line;
  for (int row = prompt_row + 1; row < end.row; ++row) {
    std::string text = session.row_text(row);
    if (row + 1 < end.row) text.resize(80, ' ');
    line += text;
  }
  EXPECT_EQ(line, "tallymon: " + dir.file("tallymon.cfg") + ": " + kNoConfigurationHere);
  EXPECT_EQ(session.row_text(prompt_row), "Hit any key to return to system");
  EXPECT_TRUE(session.screen().pen_is_default());
}

}  // namespace
}  // namespace tally::testing
