// tallymon run for real: in a pseudo-terminal, its nine console lines and their colours read
// back through libvterm, and with redirected input and output, its plain transcript.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"
#include "terminal/shown_rows.h"

namespace tally::testing {
namespace {

// A directory with a configuration and a user file of two users, the SysOp counted.
void prepare(const TempDir& dir) {
  write_file(dir.file("tallymon.cfg"), config_text(ConfigLines{}));
  User sysop;
  sysop.name = "Sysop";
  sysop.logons = 10;
  User caller;
  caller.name = "Caller";
  caller.logons = 20;
  write_file(dir.file("USERS.DAT"), user_file({sysop, caller}));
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
      {"complete run", true, 0,
       "- TALLYMON v1.00   by Varnholt\n"
       "\n"
       "Reading config file....\n"
       "Reading .\\users.dat file....\n"
       "Writing ANSI output file.....\n"
       "Writing ASCII output file.....\n"
       "\n"
       "\n"
       "All done......\n",
       true},
      // The report follows an empty line; nobody is asked for a key.
      {"no configuration", false, 53,
       "- TALLYMON v1.00   by Varnholt\n"
       "\n"
       "Reading config file....\n"
       "\n"
       "File not found in module TALLYMON at address ",
       false},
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

}  // namespace
}  // namespace tally::testing
