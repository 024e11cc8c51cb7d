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
       "tallymon: /nonexistent/users.dat: No such file or directory"},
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
