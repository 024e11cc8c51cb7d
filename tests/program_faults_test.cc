// Whole runs of both programs with the disk filling up while each bulletin and the configuration
// file are written, through the file layer's fault seam: the run stops with "Disk full" and its
// report, the exit status is 61, and every file that was not finished is exactly as it was.
// (The same on a real, small file system: program_faults_terminal_test.cc.)

#include <gtest/gtest.h>

#include <cerrno>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shared/config_file.h"
#include "shared/key_sources.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "shared/screen.h"
#include "support/screen_rows.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "tallyset/dialog.h"

namespace tally {
namespace {

using testing::FsCall;
using testing::ScriptedFileSystem;

constexpr const char* kDate = "03-02-1995";
const std::string kOldDisplayCode = "%CL|04|16\r\nan older display-code bulletin\r\n";
const std::string kOldPlain = "%CL\r\nan older plain bulletin\r\n";
const std::string kOldConfig = "Old BBS\r\nC:\\BBS\r\nold\r\nn\r\nn\r\n1, 2, 3, 4, 5, 6\r\n";

// Where the error report stands: `empty_rows` empty rows after the one that reads `before` (the
// last of them from the line end the report begins with), then the report of "Disk full" in
// `module`.
void expect_disk_full_report(const Program& rt, const std::string& before, std::size_t empty_rows,
                             const std::string& module) {
  const std::vector<std::string> rows = testing::rows_to_cursor(rt.console.screen);
  const std::string report = "Disk full in module " + module + " at address ";
  for (std::size_t r = 0; r + empty_rows + 1 < rows.size(); ++r) {
    if (rows[r] == before) {
      for (std::size_t e = 1; e <= empty_rows; ++e) EXPECT_EQ(rows[r + e], "");
      const std::string& line = rows[r + empty_rows + 1];
      EXPECT_EQ(line.substr(0, report.size()), report);
      EXPECT_EQ(line.size(), report.size() + 9);  // SSSS:OOOO
      return;
    }
  }
  ADD_FAILURE() << "no console row reads \"" << before << "\"";
}

std::size_t write_requests(std::size_t bytes) {
  return (bytes + 511) / 512;  // one per full buffer of 512 bytes, and the rest at the close
}

// The bytes of the last of those requests, the one the close makes.
std::size_t last_write_size(std::size_t bytes) {
  return bytes - (write_requests(bytes) - 1) * 512;
}

class GeneratorDiskFull : public ::testing::Test {
 protected:
  void SetUp() override {
    testing::ConfigLines config;
    config.output_base = "avg";
    testing::User sysop;
    sysop.name = "Harbour Master";
    sysop.birth_date = "03/14/71";
    sysop.logons = 120;
    sysop.minutes_online = 2400;
    testing::User caller;
    caller.name = "Night Owl";
    caller.sex = 'F';
    caller.logons = 30;
    for (const testing::TempDir* d : {&dir_, &roomy_}) {
      testing::write_file(d->file("tallymon.cfg"), testing::config_text(config));
      testing::write_file(d->file("USERS.DAT"), testing::user_file({sysop, caller}));
    }
    // The bulletins of the same run on a disk with room: what a finished one holds.
    Program rt("TALLYMON", testing::real_files());
    ASSERT_EQ(testing::run_generator(rt, roomy_.path(), kDate), 0);
    new_display_code_ = testing::read_file(roomy_.file("avg.ans"));
    new_plain_ = testing::read_file(roomy_.file("avg.asc"));
    ASSERT_GT(new_display_code_.size(), 512u);  // both take more than one write request
    ASSERT_GT(new_plain_.size(), 512u);
  }

  testing::TempDir dir_;
  testing::TempDir roomy_;
  std::string new_display_code_;
  std::string new_plain_;
};

TEST_F(GeneratorDiskFull, EachBulletinWriteThatFindsTheDiskFull) {
  const std::size_t ans_writes = write_requests(new_display_code_.size());
  const std::size_t asc_writes = write_requests(new_plain_.size());
  struct Row {
    const char* what;
    std::size_t failing_write;   // counted from 1 over the whole run
    bool nothing_stored;         // ENOSPC; otherwise a write that stores part of its bytes
    const char* shown_before;    // the console line the report follows
    bool display_code_finished;  // the display-code bulletin is the new one
  };
  const std::vector<Row> rows = {
      {"first block of the display-code bulletin", 1, true, "Writing ANSI output file.....", false},
      {"rest of the display-code bulletin, at its close", ans_writes, false,
       "Writing ANSI output file.....", false},
      {"first block of the plain bulletin", ans_writes + 1, true, "Writing ASCII output file.....",
       true},
      {"rest of the plain bulletin, when the program end closes it", ans_writes + asc_writes, false,
       "All done......", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::write_file(dir_.file("avg.ans"), kOldDisplayCode);
    testing::write_file(dir_.file("avg.asc"), kOldPlain);
    ScriptedFileSystem fs;
    const int nth = static_cast<int>(row.failing_write);
    if (row.nothing_stored) {
      fs.fail(FsCall::write, ENOSPC, nth);
    } else {
      // Half of what the close writes of the bulletin the failing write belongs to.
      const std::string& written = row.display_code_finished ? new_plain_ : new_display_code_;
      fs.short_write(last_write_size(written.size()) / 2, nth);
    }
    Program rt("TALLYMON", fs);
    EXPECT_EQ(testing::run_generator(rt, dir_.path(), kDate), error::disk_full);
    EXPECT_EQ(fs.write_sizes().size(), row.failing_write);  // nothing more was written after it
    expect_disk_full_report(rt, row.shown_before, 1, "TALLYMON");
    EXPECT_EQ(testing::read_file(dir_.file("avg.ans")),
              row.display_code_finished ? new_display_code_ : kOldDisplayCode);
    EXPECT_EQ(testing::read_file(dir_.file("avg.asc")), kOldPlain);
    EXPECT_EQ(testing::list_names(dir_.path()),
              (std::vector<std::string>{"USERS.DAT", "avg.ans", "avg.asc", "tallymon.cfg"}));
  }
}

// A run-time error that is no failure of the bulletin's own file, raised while the bulletin is
// open: the error end gives the bulletin up, so both keep their old bytes and no other file
// remains.
TEST(GeneratorError, ErrorWhileABulletinIsOpenKeepsTheOldOne) {
  struct Row {
    const char* what;
    std::size_t name_length;
    int error;
  };
  const std::vector<Row> rows = {
      {"a BBS name of 65,535 characters", 65535, error::overflow},
      {"a BBS name of 70,000 characters", 70000, error::overflow},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::TempDir dir;
    testing::ConfigLines config;
    config.bbs_name = std::string(row.name_length, 'N');
    config.output_base = "avg";
    testing::User sysop;
    sysop.name = "Harbour Master";
    sysop.logons = 3;
    testing::write_file(dir.file("tallymon.cfg"), testing::config_text(config));
    testing::write_file(dir.file("USERS.DAT"), testing::user_file({sysop}));
    testing::write_file(dir.file("avg.ans"), kOldDisplayCode);
    testing::write_file(dir.file("avg.asc"), kOldPlain);
    Program rt("TALLYMON", testing::real_files());
    EXPECT_EQ(testing::run_generator(rt, dir.path(), kDate), row.error);
    EXPECT_EQ(row_text(rt.console.screen, 4).substr(0, 29), "Writing ANSI output file.....");
    EXPECT_EQ(testing::read_file(dir.file("avg.ans")), kOldDisplayCode);
    EXPECT_EQ(testing::read_file(dir.file("avg.asc")), kOldPlain);
    EXPECT_EQ(testing::list_names(dir.path()),
              (std::vector<std::string>{"USERS.DAT", "avg.ans", "avg.asc", "tallymon.cfg"}));
  }
}

// Keys as redirected standard input delivers them: each byte one key.
class TypedKeys final : public KeySource {
 public:
  explicit TypedKeys(const std::string& bytes) : bytes_(bytes.begin(), bytes.end()) {}
  std::optional<Key> next_key() override {
    if (bytes_.empty()) return std::nullopt;
    const Key key = byte_key(static_cast<unsigned char>(bytes_.front()));
    bytes_.pop_front();
    return key;
  }
  void discard_pending() override {}

 private:
  std::deque<char> bytes_;
};

TEST(DialogDiskFull, ConfigurationFileThatDoesNotFit) {
  struct Row {
    const char* what;
    bool nothing_stored;
  };
  const std::vector<Row> rows = {{"the disk is full", true}, {"part of the file fits", false}};
  const std::string answers = "My BBS\rC:\\BBS\rC:\\BBS\\AVG\ry\rn\r4\r14\r15\r7\r11\r1\r";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::TempDir dir;
    testing::write_file(dir.file("tallymon.cfg"), kOldConfig);
    ScriptedFileSystem fs;
    if (row.nothing_stored) {
      fs.fail(FsCall::write, ENOSPC);
    } else {
      fs.short_write(20);
    }
    Program rt("TALLYSET", fs);
    TypedKeys keys(answers);
    rt.keys = &keys;
    testing::ScopedCurrentDir here(dir.path());
    EXPECT_EQ(
        exit_status(run_program(rt, [](Program& p) { run_tallyset(p.console, p.files, *p.keys); })),
        error::disk_full);
    // The message, its empty line, and the report's own line end.
    expect_disk_full_report(rt, "Hang on, writing TALLYMON.CFG....", 2, "TALLYSET");
    EXPECT_EQ(testing::read_file(dir.file("tallymon.cfg")), kOldConfig);
    EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"tallymon.cfg"});
  }
}

}  // namespace
}  // namespace tally
