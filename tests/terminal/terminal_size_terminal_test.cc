// Terminals the console cannot be drawn on: TERM unset or "dumb", fewer than 80 columns or 24
// rows. tallymon writes its plain transcript there instead; tallyset, which needs the screen,
// says so and does nothing. A terminal of 80 x 24 shows the model's rows 1 to 24.

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"
#include "terminal/shown_rows.h"

namespace tally::testing {
namespace {

void prepare(const TempDir& dir) {
  write_sysop_only_board(dir);
}

// What went to the terminal, with its line ends turned back into "\n".
std::string written(const PtySession& session) {
  std::string text = session.output();
  for (std::size_t at; (at = text.find("\r\n")) != std::string::npos;) text.erase(at, 1);
  return text;
}

struct Terminal {
  const char* what;
  std::vector<std::string> environment;
  int rows;
  int columns;
  const char* refusal;  // what tallyset says this one is
};

const Terminal kUnusable[] = {
    {"TERM unset", {"TERM"}, 25, 80, "TERM is not set"},
    {"TERM dumb", {"TERM=dumb"}, 25, 80, "TERM is dumb"},
    {"79 columns", {}, 25, 79, "this one is 79 x 25"},
    {"23 rows", {}, 23, 80, "this one is 80 x 23"},
    {"both small", {}, 20, 60, "this one is 60 x 20"},
};

TEST(UnusableTerminal, GeneratorWritesThePlainTranscript) {
  for (const Terminal& t : kUnusable) {
    SCOPED_TRACE(t.what);
    TempDir dir;
    prepare(dir);
    PtyOptions options;
    options.program = TALLYMON_PATH;
    options.working_directory = dir.path();
    options.environment = t.environment;
    options.rows = t.rows;
    options.columns = t.columns;
    PtySession session(options);
    ASSERT_EQ(session.wait_exit(), exited_with(0));
    EXPECT_EQ(written(session), kCompleteRunTranscript);
    const TerminalSettings settings = session.terminal_settings();
    EXPECT_TRUE(settings.echo && settings.canonical && settings.signals);
    EXPECT_TRUE(file_exists(dir.file("out.ans")));
  }
}

TEST(UnusableTerminal, DialogRefusesWithExitStatusTwo) {
  for (const Terminal& t : kUnusable) {
    SCOPED_TRACE(t.what);
    TempDir dir;
    write_file(dir.file("tallymon.cfg"), "old\r\n");
    PtyOptions options;
    options.program = TALLYSET_PATH;
    options.working_directory = dir.path();
    options.environment = t.environment;
    options.rows = t.rows;
    options.columns = t.columns;
    options.capture_output = false;
    options.capture_error = true;
    PtySession session(options);
    ASSERT_EQ(session.wait_exit(), exited_with(2));
    EXPECT_EQ(session.captured_error(),
              std::string("tallyset: needs a terminal of at least 80 x 24; ") + t.refusal + "\n");
    EXPECT_EQ(session.output(), "");  // nothing drawn, no mode sequence
    const TerminalSettings settings = session.terminal_settings();
    EXPECT_TRUE(settings.echo && settings.canonical && settings.signals);
    EXPECT_EQ(read_file(dir.file("tallymon.cfg")), "old\r\n");
  }
}

// 80 x 24 is large enough: the dialog's first screen shows as on 80 x 25.
TEST(TwentyFourRows, DialogShowsTheModelsFirstRows) {
  TempDir dir;
  PtyOptions options;
  options.program = TALLYSET_PATH;
  options.working_directory = dir.path();
  options.rows = 24;
  PtySession session(options);
  ASSERT_TRUE(session.wait_for_text("Enter Your BBS Name :"));
  session.send("My BBS\r");
  ASSERT_TRUE(session.wait_for_text("Enter path to your USERS.DAT file"));
  expect_shown(session, {
                            {0, {}},
                            {1, {{0, "TALLYSET - by Varnholt", 9}}},
                            {2, {}},
                            {3, {{0, "Enter Your BBS Name : My BBS", 10}}},
                            {4, {}},
                            {23, {}},
                        });
  EXPECT_EQ(session.cursor().row, 5);
}

}  // namespace
}  // namespace tally::testing
