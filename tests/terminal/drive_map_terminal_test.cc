// The drive map as the real programs take it from their environment: names on a mapped drive
// lead into its host directory, and a malformed map ends the run before the terminal is used.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

TEST(DriveMapPrograms, TallymonFindsTheBoardOnAMappedDrive) {
  TempDir dir;
  // The drive's host directory, its names stored in upper case as DOS left them.
  make_directory(dir.file("c"));
  make_directory(dir.file("c/BBS"));
  make_directory(dir.file("c/BBS/DATA"));
  make_directory(dir.file("c/BBS/TEXT"));
  User caller;
  caller.name = "Caller";
  caller.logons = 20;
  write_file(dir.file("c/BBS/DATA/USERS.DAT"), user_file({caller, caller}));
  ConfigLines config;
  config.users_dir = "C:\\BBS\\DATA";
  config.output_base = "c:\\bbs\\text\\AVERAGE";
  write_file(dir.file("c/BBS/tallymon.cfg"), config_text(config));

  PtyOptions options;
  options.program = TALLYMON_PATH;
  options.working_directory = dir.file("c/BBS");
  options.environment = {"TALLY_DRIVES=C=" + dir.file("c") + ";D=/nowhere"};
  PtySession session(options);
  ASSERT_EQ(session.wait_exit(), exited_with(0));
  EXPECT_EQ(list_names(dir.file("c/BBS/TEXT")),
            (std::vector<std::string>{"AVERAGE.ans", "AVERAGE.asc"}));
}

TEST(DriveMapPrograms, UnmappedDriveIsDeviceUnavailable) {
  TempDir dir;
  ConfigLines config;
  config.users_dir = "E:\\BBS\\DATA";
  write_file(dir.file("tallymon.cfg"), config_text(config));
  PtyOptions options;
  options.program = TALLYMON_PATH;
  options.working_directory = dir.path();
  options.environment = {"TALLY_DRIVES=C=" + dir.path()};
  options.standard_input = "";
  options.capture_output = true;
  PtySession session(options);
  ASSERT_EQ(session.wait_exit(), exited_with(68));
}

TEST(DriveMapPrograms, MalformedMapIsAUsageError) {
  for (const char* program : {TALLYMON_PATH, TALLYSET_PATH}) {
    SCOPED_TRACE(program);
    TempDir dir;
    PtyOptions options;
    options.program = program;
    options.working_directory = dir.path();
    options.environment = {"TALLY_DRIVES=C:/home/sysop/dosbox/c"};
    PtySession session(options);
    ASSERT_EQ(session.wait_exit(), exited_with(2));
    // One line on standard error (the terminal here) and nothing else: no screen drawn, no
    // terminal mode changed, no file written.
    const std::string name = std::string(program).substr(std::string(program).rfind('/') + 1);
    EXPECT_EQ(session.output(), name +
                                    ": TALLY_DRIVES: entry \"C:/home/sysop/dosbox/c\" is not a "
                                    "drive letter, \"=\" and a directory\r\n");
    EXPECT_TRUE(list_names(dir.path()).empty());
  }
}

}  // namespace
}  // namespace tally::testing
