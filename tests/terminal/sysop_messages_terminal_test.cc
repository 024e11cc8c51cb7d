// The line on standard error of the real tallymon for each mistake a SysOp makes in
// tallymon.cfg: it names the value, the line it came from and, where the program knows it, the
// fix. The report line itself stays the plain message.

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

struct Row {
  const char* what;
  std::string config;  // the bytes of tallymon.cfg
  std::string drives;  // TALLY_DRIVES, or empty for none
  std::vector<User> users;
  int status;
  const char* message;  // of the report line
  std::string line;     // the last line on standard error, without its line end
};

std::string lines_of(const ConfigLines& c) {
  return config_text(c);
}

ConfigLines with_users_dir(const std::string& dir) {
  ConfigLines c;
  c.users_dir = dir;
  return c;
}

TEST(SysopMessages, EachMistakeNamesItsValueLineAndFix) {
  User sysop;
  sysop.name = "Sysop";
  sysop.logons = 3;
  User busy;
  busy.name = "Busy";
  busy.minutes_online = 70000;

  ConfigLines umlaut;
  umlaut.output_base =
      "Gr\xC3\xB6\xC3\x9F"
      "e";
  ConfigLines long_name;
  long_name.bbs_name = std::string(65535, 'N');
  ConfigLines no_commas;
  no_commas.colors = "4 14 15 7 11 1";
  const std::string long_dir(130, 'd');

  const std::vector<Row> rows = {
      {"a DOS path without a drive map",
       lines_of(with_users_dir("C:\\BBS\\DATA")),
       "",
       {sysop},
       64,
       "Bad file name",
       "tallymon: tallymon.cfg line 2: C:\\BBS\\DATA: drive C: is not mapped (set TALLY_DRIVES, "
       "see tallymon(1))"},
      {"a drive the map leaves out",
       lines_of(with_users_dir("D:\\BBS\\DATA")),
       "C=/nonexistent",
       {sysop},
       68,
       "Device unavailable",
       "tallymon: tallymon.cfg line 2: D:\\BBS\\DATA: drive D: is not mapped (add it to "
       "TALLY_DRIVES, see tallymon(1))"},
      {"a mapped drive's root: one separator",
       lines_of(with_users_dir("C:\\")),
       "C=/nonexistent",
       {sysop},
       76,
       "Path not found",
       "tallymon: /nonexistent: No such file or directory"},
      {"a non-ASCII name",
       lines_of(umlaut),
       "",
       {sysop},
       64,
       "Bad file name",
       "tallymon: tallymon.cfg line 3: \"Gr\xC3\xB6\xC3\x9F"
       "e\": a name may hold only printable "
       "ASCII characters, without \" + , : ; < = > [ ] | * ? (found byte 0xC3)"},
      {"a name too long",
       lines_of(with_users_dir(long_dir)),
       "",
       {sysop},
       64,
       "Bad file name",
       ""},  // the full path depends on the directory: checked below
      {"a board name too long for the title",
       lines_of(long_name),
       "",
       {sysop},
       6,
       "Overflow",
       "tallymon: tallymon.cfg line 1: the board name is 65,535 characters, at most 65,534"},
      {"an average beyond an integer",
       lines_of(ConfigLines{}),
       "",
       {sysop, busy},
       6,
       "Overflow",
       "tallymon: Overflow: the average minutes online of USERS.DAT is 35000, beyond -32768 to "
       "32767"},
      {"LF line ends",
       "My BBS\n.\nout\ny\ny\n4, 14, 15, 7, 11, 1\n",
       "",
       {sysop},
       62,
       "Input past end of file",
       "tallymon: tallymon.cfg line 6: the file ends before the header colour (value 7 of 11); "
       "line ends are LF only; tallymon.cfg needs CR LF (unix2dos tallymon.cfg)"},
      {"colours without commas",
       lines_of(no_commas),
       "",
       {sysop},
       62,
       "Input past end of file",
       "tallymon: tallymon.cfg line 6: the file ends before the header colour (value 7 of 11); "
       "the six colours are separated by \", \""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    write_file(dir.file("tallymon.cfg"), row.config);
    write_file(dir.file("USERS.DAT"), user_file(row.users));
    std::vector<std::string> args;
    if (!row.drives.empty()) args.push_back("TALLY_DRIVES=" + row.drives);
    args.push_back(TALLYMON_PATH);
    const RedirectedRun run = run_redirected("/usr/bin/env", args, dir.path(), "");
    ASSERT_EQ(run.status, exited_with(row.status)) << run.error;
    const std::size_t report_end = run.error.find('\n');
    ASSERT_NE(report_end, std::string::npos) << run.error;
    EXPECT_TRUE(run.error.starts_with(std::string(row.message) + " in module TALLYMON at "))
        << run.error;
    const std::string line = run.error.substr(report_end + 1);
    const std::string expected =
        !row.line.empty() ? row.line
                          : "tallymon: tallymon.cfg line 2: " + long_dir + ": the full name " +
                                dir.path() + "/" + long_dir + "/users.dat is " +
                                std::to_string(dir.path().size() + 1 + long_dir.size() + 10) +
                                " characters, at most 129";
    EXPECT_EQ(line, expected + "\n");
  }
}

}  // namespace
}  // namespace tally::testing

namespace tally::testing {
namespace {

// The README's example board: the user file in data/, the bulletins going to text/.
void example_board(const TempDir& dir, const std::string& colors) {
  std::filesystem::create_directories(dir.file("data"));
  std::filesystem::create_directories(dir.file("text"));
  write_file(dir.file("tallymon.cfg"), "Harbour Lights BBS\r\n" + dir.file("data") + "\r\n" +
                                           dir.file("text/average") + "\r\nn\r\ny\r\n" + colors +
                                           "\r\n");
  User sysop;
  sysop.name = "Sysop";
  User caller;
  caller.name = "Caller";
  write_file(dir.file("data/USERS.DAT"), user_file({sysop, caller, caller}));
}

TEST(ConfigCheckProgram, FineBoardFindingsAndUsage) {
  TempDir dir;
  example_board(dir, "11, 14, 15, 7, 10, 1");
  RedirectedRun run = run_redirected(TALLYMON_PATH, {"--check"}, dir.path(), "");
  EXPECT_EQ(run.status, exited_with(0)) << run.error;
  EXPECT_EQ(run.output, "tallymon.cfg is fine: 2 users would be counted\n");
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(list_names(dir.file("text")), std::vector<std::string>{});

  example_board(dir, "red, 14, 15, 7, 10, 1");
  run = run_redirected(TALLYMON_PATH, {"--check"}, dir.path(), "");
  EXPECT_EQ(run.status, exited_with(1)) << run.error;
  EXPECT_EQ(run.output,
            "tallymon.cfg:6: the border colour red is not a number from 0 to 15 (the bulletin "
            "would hold |red)\n"
            "tallymon.cfg: 1 finding; 2 users would be counted\n");

  run = run_redirected(TALLYMON_PATH, {"--check", "x"}, dir.path(), "");
  EXPECT_EQ(run.status, exited_with(2));
  EXPECT_EQ(run.error, "tallymon: --check takes no other argument\nTry 'tallymon --help'.\n");
  EXPECT_EQ(run.output, "");
}

// A bulletin name that is the bulletins' directory: the run stops with 64 before it writes
// hidden ".ans" and ".asc" files there, and the check finds it on line 3.
TEST(ConfigCheckProgram, BulletinNameEndingInASeparator) {
  TempDir dir;
  example_board(dir, "11, 14, 15, 7, 10, 1");
  const std::string text_dir = dir.file("text") + "/";
  write_file(dir.file("tallymon.cfg"), "Harbour Lights BBS\r\n" + dir.file("data") + "\r\n" +
                                           text_dir + "\r\nn\r\ny\r\n11, 14, 15, 7, 10, 1\r\n");
  RedirectedRun run = run_redirected(TALLYMON_PATH, {}, dir.path(), "");
  EXPECT_EQ(run.status, exited_with(64)) << run.error;
  EXPECT_TRUE(run.error.starts_with("Bad file name in module TALLYMON at ")) << run.error;
  EXPECT_TRUE(run.error.ends_with("\ntallymon: tallymon.cfg line 3: \"" + text_dir +
                                  "\": names a directory, not a bulletin (add a name, such as " +
                                  text_dir + "average)\n"))
      << run.error;
  EXPECT_EQ(list_names(dir.file("text")), std::vector<std::string>{});

  run = run_redirected(TALLYMON_PATH, {"--check"}, dir.path(), "");
  EXPECT_EQ(run.status, exited_with(1)) << run.error;
  EXPECT_EQ(run.output, "tallymon.cfg:3: \"" + text_dir +
                            "\": names a directory, not a bulletin (add a name, such as " +
                            text_dir +
                            "average) (the run stops with 64 \"Bad file name\")\n"
                            "tallymon.cfg: 1 finding; 2 users would be counted\n");
  EXPECT_EQ(list_names(dir.file("text")), std::vector<std::string>{});
}

// What a hand-written file gets wrong that no error shows: the check tells each with its line.
TEST(ConfigCheckProgram, FindsWhatTheRunWouldTakeOtherwiseThanMeant) {
  TempDir dir;
  example_board(dir, "11, 14, 15, 7, 10, 1");
  write_file(dir.file("tallymon.cfg"), "\xEF\xBB\xBFHarbour Lights BBS\r\n" + dir.file("data") +
                                           "\r\n" + dir.file("text/average.ans") +
                                           "\r\nyes\r\ny\r\n11, 14, 15, 7, 10, 1\r\n");
  const RedirectedRun run = run_redirected(TALLYMON_PATH, {"--check"}, dir.path(), "");
  EXPECT_EQ(run.status, exited_with(1)) << run.error;
  const std::string base = dir.file("text/average.ans");
  EXPECT_EQ(run.output,
            "tallymon.cfg:1: the file begins with a UTF-8 byte-order mark (bytes EF BB BF), which "
            "the bulletin's title would show as ∩╗┐ before the board name (save tallymon.cfg as "
            "plain text without a byte-order mark, or write it again with tallyset)\n"
            "tallymon.cfg:3: the bulletins' name " +
                base + " ends in .ans, but the run adds .ans and .asc itself: it would write " +
                base + ".ans and " + base + ".asc (write " + dir.file("text/average") +
                ")\n"
                "tallymon.cfg:4: the SysOp answer yes is neither y nor n, and only y or Y is yes: "
                "the run would take it as no (write y or n)\n"
                "tallymon.cfg: 3 findings; 2 users would be counted\n");
  EXPECT_EQ(run.error, "");
  EXPECT_EQ(list_names(dir.file("text")), std::vector<std::string>{});
}

// tallyset points to the check only when the answers it wrote would give a finding.
TEST(ConfigCheckProgram, TallysetSuggestsTheCheckForAnswersWithFindings) {
  struct Row {
    const char* border;
    std::string error;
  };
  const Row rows[] = {
      {"11", ""},
      {"red", "tallyset: tallymon would find problems in these answers; see 'tallymon --check'\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.border);
    TempDir dir;
    example_board(dir, "11, 14, 15, 7, 10, 1");
    const std::string answers = "Harbour Lights BBS\r" + dir.file("data") + "\r" +
                                dir.file("text/average") + "\rn\ry\r" + row.border +
                                "\r14\r15\r7\r10\r1\r";
    const RedirectedRun run = run_redirected(TALLYSET_PATH, {}, dir.path(), answers);
    EXPECT_EQ(run.status, exited_with(0)) << run.error;
    EXPECT_EQ(run.error, row.error);
  }
}

}  // namespace
}  // namespace tally::testing

namespace tally::testing {
namespace {

// A board whose tallymon.cfg the run goes on past, with what it writes on standard error.
struct WarnedBoard {
  const char* what;
  ConfigLines config;
  std::vector<std::string> warnings;  // each after "tallymon: warning: tallymon.cfg line "
};

std::vector<WarnedBoard> warned_boards() {
  ConfigLines colors;
  colors.colors = "red, |red, 15, 7, 11, 99";
  ConfigLines long_name;
  long_name.bbs_name = std::string(39, 'N');
  ConfigLines comma;
  comma.bbs_name = "Harbour, Lights";
  ConfigLines words;
  words.include_sysop = "yes";
  words.output_base = "avg.ans";
  words.bbs_name = "Caf\xC3\xA9";
  return {
      {"colours that are no colour numbers",
       colors,
       {"6: the border colour red is not a number from 0 to 15 (the bulletin holds |red)",
        "6: the header colour |red is not a number from 0 to 15 (the bulletin holds ||red)",
        "6: the background colour 99 is not a number from 0 to 7 (the bulletin holds |115)"}},
      {"a board name too long for the box",
       long_name,
       {"1: the board name is 39 characters; more than 38 break the bulletin's box (the title "
        "wraps)"}},
      // "Lights" is taken as the user file's directory, so the run stops there, after the
      // warnings that tell why.
      {"a comma in the board name",
       comma,
       {"1: a comma splits a value of this line in two, so every later value is shifted: line 1 "
        "now gives the board name and the user file's directory, line 2 the bulletins' name, "
        "line 3 the SysOp answer, line 4 the pause answer, line 5 the border colour, line 6 the "
        "header colour, the board name's colour, the text colour, the information colour and the "
        "background colour",
        "3: the SysOp answer out is neither y nor n, and only y or Y is yes: the run takes it as "
        "no (write y or n)",
        "5: the border colour y is not a number from 0 to 15 (the bulletin holds |0y)",
        "6: the background colour 11 is not a number from 0 to 7 (the bulletin holds |27)"}},
      {"a UTF-8 name, a bulletins' name with its extension, a yes written out",
       words,
       {"1: the board name \"Caf\xC3\xA9\" is written in UTF-8, and callers see each of its bytes "
        "as a code page 437 character: \xC3\xA9 shows as ├⌐ (type the name in tallyset, which "
        "writes it in code page 437: \xC3\xA9 is the byte 0x82)",
        "3: the bulletins' name avg.ans ends in .ans, but the run adds .ans and .asc itself: it "
        "writes avg.ans.ans and avg.ans.asc (write avg)",
        "4: the SysOp answer yes is neither y nor n, and only y or Y is yes: the run takes it as "
        "no (write y or n)"}},
  };
}

std::string warning_lines(const WarnedBoard& board) {
  std::string text;
  for (const std::string& warning : board.warnings)
    text += "tallymon: warning: tallymon.cfg line " + warning + "\n";
  return text;
}

void write_board(const TempDir& dir, const ConfigLines& config) {
  write_file(dir.file("tallymon.cfg"), config_text(config));
  User sysop;
  sysop.name = "Sysop";
  User caller;
  caller.name = "Caller";
  write_file(dir.file("USERS.DAT"), user_file({sysop, caller}));
}

// Each finding of the check that the run goes on past is a warning on standard error, in line
// order; the run itself, its transcript and its status are those of any run.
TEST(RunWarnings, EachFindingTheRunGoesOnPastIsAWarning) {
  {
    SCOPED_TRACE("an ordinary board");
    TempDir dir;
    write_board(dir, ConfigLines{});
    const RedirectedRun run = run_redirected(TALLYMON_PATH, {}, dir.path(), "");
    EXPECT_EQ(run.status, exited_with(0));
    EXPECT_EQ(run.output, kCompleteRunTranscript);
    EXPECT_EQ(run.error, "");
  }
  for (const WarnedBoard& board : warned_boards()) {
    SCOPED_TRACE(board.what);
    TempDir dir;
    write_board(dir, board.config);
    const RedirectedRun run = run_redirected(TALLYMON_PATH, {}, dir.path(), "");
    if (board.config.bbs_name.find(',') != std::string::npos) {
      ASSERT_EQ(run.status, exited_with(76)) << run.error;
      EXPECT_TRUE(run.error.starts_with("Path not found in module TALLYMON at address "))
          << run.error;
      const std::size_t report_end = run.error.find('\n') + 1;
      EXPECT_EQ(run.error.substr(report_end), warning_lines(board) +
                                                  "tallymon: " + dir.file("Lights") +
                                                  ": No such file or directory\n");
      continue;
    }
    ASSERT_EQ(run.status, exited_with(0)) << run.error;
    EXPECT_EQ(run.output, kCompleteRunTranscript);
    EXPECT_EQ(run.error, warning_lines(board));
    const std::string base = board.config.output_base;
    EXPECT_NE(read_file(dir.file(base + ".ans")), "<missing>");
    EXPECT_NE(read_file(dir.file(base + ".asc")), "<missing>");
  }
}

// A finding the run stops at is told by the error's line alone; the warnings come before it.
TEST(RunWarnings, AFindingTheRunStopsAtIsNoWarning) {
  TempDir dir;
  ConfigLines config;
  config.bbs_name = std::string(65535, 'N');
  config.colors = "red, 14, 15, 7, 11, 1";
  write_board(dir, config);
  const RedirectedRun run = run_redirected(TALLYMON_PATH, {}, dir.path(), "");
  ASSERT_EQ(run.status, exited_with(6)) << run.error;
  const std::size_t report_end = run.error.find('\n') + 1;
  EXPECT_TRUE(run.error.starts_with("Overflow in module TALLYMON at address ")) << run.error;
  EXPECT_EQ(run.error.substr(report_end),
            "tallymon: warning: tallymon.cfg line 6: the border colour red is not a number from 0 "
            "to 15 (the bulletin holds |red)\n"
            "tallymon: tallymon.cfg line 1: the board name is 65,535 characters, at most 65,534\n");
}

// At a terminal the screen is drawn as always; the warnings follow below its last row once the
// terminal is given back.
TEST(RunWarnings, AtATerminalTheyFollowTheScreen) {
  TempDir dir;
  ConfigLines config;
  config.colors = "red, 14, 15, 7, 11, 1";
  write_board(dir, config);
  PtyOptions options;
  options.program = TALLYMON_PATH;
  options.working_directory = dir.path();
  PtySession session(options);
  ASSERT_EQ(session.wait_exit(), exited_with(0));
  EXPECT_EQ(session.row_text(8), "All done......");
  const CursorPosition end = session.cursor();
  std::string shown;
  for (int row = 9; row < end.row; ++row) {
    std::string text = session.row_text(row);
    if (row + 1 < end.row) text.resize(80, ' ');
    shown += text;
  }
  // The run's last line end, then the warning over as many rows as it takes.
  EXPECT_EQ(shown,
            "tallymon: warning: tallymon.cfg line 6: the border colour red is not a number from 0 "
            "to 15 (the bulletin holds |red)");
  EXPECT_EQ(end.column, 0);
  EXPECT_TRUE(session.screen().pen_is_default());
}

}  // namespace
}  // namespace tally::testing
