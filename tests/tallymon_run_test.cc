// Whole runs of the statistics generator in temporary directories: the console lines and their
// colours, and the failures that stop a run, with what each leaves on disk.

#include "tallymon/run.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/board_config.h"
#include "shared/drive_map.h"
#include "shared/files.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "shared/screen.h"
#include "support/screen_rows.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"
#include "tallymon_fixtures.h"

namespace tally {
namespace {

using testing::ConfigLines;
using testing::User;

constexpr const char* kDate = "07-15-2026";
const std::string kOld = "old bulletin";

User user(const std::string& name, std::int32_t minutes_online) {
  User u;
  u.name = name;
  u.minutes_online = minutes_online;
  return u;
}

int color_at(const Program& rt, int row, int column) {
  return foreground_of(cell_at(rt.console.screen, row, column).attribute);
}

TEST(ConfigPreparation, ColourTextsAndBackgroundNumber) {
  struct Row {
    const char* text;
    const char* color;
    float background;
  };
  const Row rows[] = {{"7", "07", 23},     {"0", "00", 16},      {"15", "15", 31}, {"", "", 16},
                      {"100", "100", 116}, {"8", "08", 24},      {"x", "0x", 16},  {"-1", "-1", 15},
                      {" 3", " 3", 19},    {"2.5", "2.5", 18.5f}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(two_digit_color(row.text), row.color);
    EXPECT_EQ(background_number(row.text), row.background);
  }
}

class GeneratorRun : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::write_file(dir_.file("tallymon.cfg"), testing::config_text(ConfigLines{}));
    testing::write_file(dir_.file("USERS.DAT"), testing::user_file({user("Sysop", 10)}));
    testing::write_file(dir_.file("out.ans"), kOld);
    testing::write_file(dir_.file("out.asc"), kOld);
  }
  int run() { return testing::run_generator(rt_, dir_.path(), kDate); }
  void expect_old_bulletins() {
    EXPECT_EQ(testing::read_file(dir_.file("out.ans")), kOld);
    EXPECT_EQ(testing::read_file(dir_.file("out.asc")), kOld);
  }
  // The rows from the first one on, trailing blanks dropped.
  std::vector<std::string> rows(int count) {
    std::vector<std::string> texts;
    for (int r = 0; r < count; ++r) texts.push_back(testing::trimmed_row(rt_.console.screen, r));
    return texts;
  }

  testing::TempDir dir_;
  Program rt_{"TALLYMON", testing::real_files()};
};

TEST_F(GeneratorRun, ConsoleLinesAndColours) {
  ASSERT_EQ(run(), 0);
  EXPECT_EQ(rows(10), (std::vector<std::string>{
                          "- TALLYMON v1.00   by Varnholt",
                          "",
                          "Reading config file....",
                          "Reading .\\users.dat file....",
                          "Writing ANSI output file.....",
                          "Writing ASCII output file.....",
                          "",
                          "",
                          "All done......",
                          "",
                      }));
  struct Cell {
    int row, column, color;
  };
  const Cell cells[] = {{0, 0, 10}, {0, 15, 10}, {0, 16, 13}, {0, 29, 13}, {2, 0, 12},
                        {3, 0, 9},  {3, 27, 9},  {4, 0, 11},  {5, 0, 14},  {8, 13, 15}};
  for (const Cell& c : cells) {
    SCOPED_TRACE(::testing::Message() << "row " << c.row << ", column " << c.column);
    EXPECT_EQ(color_at(rt_, c.row, c.column), c.color);
  }
}

TEST_F(GeneratorRun, LongDirectoryMovesTheFileNameToTheNextLine) {
  // "Reading " and 54 characters leave 18 columns: too few for "\users.dat file....".
  ConfigLines config;
  config.users_dir = std::string(54, 'd');
  testing::write_file(dir_.file("tallymon.cfg"), testing::config_text(config));
  EXPECT_EQ(run(), error::path_not_found);
  EXPECT_EQ(rows(5)[3], "Reading " + std::string(54, 'd'));
  EXPECT_EQ(rows(5)[4], "\\users.dat file....");
}

TEST_F(GeneratorRun, FailuresBeforeAnyBulletin) {
  struct Row {
    const char* what;
    std::string config;  // tallymon.cfg, or nothing for none
    std::string users;   // USERS.DAT
    int error;
    int report_row;  // the console row of the error message
  };
  ConfigLines without_sysop;
  without_sysop.include_sysop = "n";
  ConfigLines no_directory;
  no_directory.users_dir = "missing";
  const std::string config = testing::config_text(ConfigLines{});
  const Row rows[] = {
      {"no configuration", "", testing::user_file({user("Sysop", 10)}), error::file_not_found, 4},
      {"five lines only", config.substr(0, config.rfind("4, 14")),
       testing::user_file({user("Sysop", 10)}), error::input_past_end, 4},
      {"colour line short of one", config.substr(0, config.rfind(", 1")) + "\r\n",
       testing::user_file({user("Sysop", 10)}), error::input_past_end, 4},
      {"no user directory", testing::config_text(no_directory),
       testing::user_file({user("Sysop", 10)}), error::path_not_found, 5},
      {"no user counted", testing::config_text(without_sysop),
       testing::user_file({user("Sysop", 10)}), error::overflow, 5},
      {"average of 32767.5", config,
       testing::user_file({user("Sysop", 32767), user("Caller", 32768)}), error::overflow, 5},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::TempDir dir;
    if (!row.config.empty()) testing::write_file(dir.file("tallymon.cfg"), row.config);
    testing::write_file(dir.file("USERS.DAT"), row.users);
    testing::write_file(dir.file("out.ans"), kOld);
    testing::write_file(dir.file("out.asc"), kOld);
    Program rt("TALLYMON", testing::real_files());
    EXPECT_EQ(testing::run_generator(rt, dir.path(), kDate), row.error);
    EXPECT_EQ(
        testing::trimmed_row(rt.console.screen, row.report_row)
            .rfind(std::string(error_message(row.error)) + " in module TALLYMON at address ", 0),
        0u)
        << testing::trimmed_row(rt.console.screen, row.report_row);
    EXPECT_EQ(testing::read_file(dir.file("out.ans")), kOld);
    EXPECT_EQ(testing::read_file(dir.file("out.asc")), kOld);
    EXPECT_EQ(testing::read_file(dir.file("USERS.DAT")), row.users);
  }
}

// The user file is the board's and is only read: a missing one is not made.
TEST_F(GeneratorRun, MissingUserFileIsNotFoundAndNotCreated) {
  std::filesystem::remove(dir_.file("USERS.DAT"));
  EXPECT_EQ(run(), error::file_not_found);
  EXPECT_FALSE(testing::file_exists(dir_.file("users.dat")));
  EXPECT_FALSE(testing::file_exists(dir_.file("USERS.DAT")));
  expect_old_bulletins();
}

TEST_F(GeneratorRun, OutputDirectoryMissing) {
  ConfigLines config;
  config.output_base = "missing/out";
  testing::write_file(dir_.file("tallymon.cfg"), testing::config_text(config));
  EXPECT_EQ(run(), error::path_not_found);
  EXPECT_EQ(testing::trimmed_row(rt_.console.screen, 4), "Writing ANSI output file.....");
  EXPECT_FALSE(testing::file_exists(dir_.file("missing")));
  expect_old_bulletins();
}

TEST_F(GeneratorRun, SecondBulletinFailsAfterTheFirstIsComplete) {
  // The same run once without a fault, for the display-code bulletin it writes.
  ASSERT_EQ(run(), 0);
  const std::string complete = testing::read_file(dir_.file("out.ans"));
  ASSERT_NE(complete, kOld);
  testing::write_file(dir_.file("out.ans"), kOld);
  testing::write_file(dir_.file("out.asc"), kOld);

  // Each bulletin is created anew; the second creation finds no directory. Where the file
  // system makes no unnamed temporary files, each creation asks for one first.
  testing::ScopedCurrentDir in_dir{dir_.path()};
  const int per_bulletin = testing::makes_unnamed_temporaries() ? 1 : testing::first_named_create();
  testing::ScriptedFileSystem fs;
  fs.fail(testing::FsCall::create_temporary, ENOENT, per_bulletin + 1);
  Program rt("TALLYMON", fs);
  EXPECT_EQ(testing::run_generator(rt, dir_.path(), kDate), error::path_not_found);
  EXPECT_EQ(testing::trimmed_row(rt.console.screen, 5), "Writing ASCII output file.....");
  EXPECT_EQ(testing::read_file(dir_.file("out.ans")), complete);
  EXPECT_EQ(testing::read_file(dir_.file("out.asc")), kOld);
}

}  // namespace
}  // namespace tally

namespace tally {
namespace {

// A line 3 that names a directory would make hidden files ".ans" and ".asc" in it; the run stops
// with "Bad file name" before any bulletin is opened, naming the value and the fix.
TEST(GeneratorRunBulletinName, ADirectoryIsNoBulletin) {
  struct Row {
    const char* what;
    std::string output_base;
    bool drive_c;         // drive C: mapped to the board's directory (on Windows: the system's)
    std::string example;  // the name the fix suggests
  };
  const Row rows[] = {
      {"slash", "text/", false, "text/average"},
      {"backslash", "text\\", false, "text\\average"},
      {"empty: the current directory", "", false, "average"},
      {"a mapped drive alone", "C:", true, "C:average"},
      {"a mapped drive's root", "C:\\", true, "C:\\average"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::TempDir dir;
    std::filesystem::create_directories(dir.file("text"));
    ConfigLines config;
    config.output_base = row.output_base;
    testing::write_file(dir.file("tallymon.cfg"), testing::config_text(config));
    testing::write_file(dir.file("USERS.DAT"), testing::user_file({user("Sysop", 10)}));
    Program rt("TALLYMON", testing::real_files());
    if (row.drive_c && !rt.files.layer.has_drive_letters()) {
      std::string problem;
      ASSERT_TRUE(parse_drive_map("C=" + dir.path(), rt.files.drives, problem)) << problem;
    }
    testing::ScopedCurrentDir here(dir.path());
    const ProgramOutcome outcome =
        run_program(rt, [&](Program& p) { run_tallymon(p.console, p.files, kDate); });
    EXPECT_EQ(exit_status(outcome), error::bad_file_name);
    EXPECT_EQ(outcome.error_cause, "tallymon: tallymon.cfg line 3: \"" + row.output_base +
                                       "\": names a directory, not a bulletin (add a name, "
                                       "such as " +
                                       row.example + ")");
    EXPECT_EQ(testing::trimmed_row(rt.console.screen, 4), "Writing ANSI output file.....");
    EXPECT_EQ(testing::list_names(dir.path()),
              (std::vector<std::string>{"USERS.DAT", "tallymon.cfg", "text"}));
    EXPECT_EQ(testing::list_names(dir.file("text")), std::vector<std::string>{});
  }
}

// A drive letter alone is a name of its own where no map gives names drives: the run writes
// "C:.ans" nowhere, the file-name rules refuse its ":" as before.
TEST(GeneratorRunBulletinName, ADriveWithoutMapIsTheNameRulesCase) {
  if (testing::real_files().has_drive_letters())
    GTEST_SKIP() << "the file system's own drive letters always give names drives";
  testing::TempDir dir;
  ConfigLines config;
  config.output_base = "C:";
  testing::write_file(dir.file("tallymon.cfg"), testing::config_text(config));
  testing::write_file(dir.file("USERS.DAT"), testing::user_file({user("Sysop", 10)}));
  Program rt("TALLYMON", testing::real_files());
  testing::ScopedCurrentDir here(dir.path());
  const ProgramOutcome outcome =
      run_program(rt, [&](Program& p) { run_tallymon(p.console, p.files, kDate); });
  EXPECT_EQ(exit_status(outcome), error::bad_file_name);
  EXPECT_EQ(outcome.error_cause.find("names a directory"), std::string::npos)
      << outcome.error_cause;
}

}  // namespace
}  // namespace tally
