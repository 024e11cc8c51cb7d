// The check and the messages about tallymon.cfg on Windows, with real files: files are named
// as the run names them ("C:\BBS\DATA\users.dat", never the file layer's "/C:/BBS/..."), and
// LF-only line ends are told with the fix that Windows has (no unix2dos there).

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "shared/config_check.h"
#include "shared/config_file.h"
#include "shared/file_channels.h"
#include "shared/file_names.h"
#include "shared/files.h"
#include "support/error_of.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::TempDir;
using testing::write_file;

constexpr char kWindowsFix[] =
    "line ends are LF only; tallymon.cfg needs CR LF (write it again with tallyset.exe, or start "
    "from the sample tallymon.cfg of the download)";

std::string lower(std::string text) {
  for (char& c : text) c = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
  return text;
}

// Each finding that names a file names it in the DOS form, a backslash between components.
TEST(ConfigCheckOnWindows, FindingsNameFilesAsTheRunDoes) {
  TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  testing::make_directory(dir.file("DATA"));
  write_file(dir.file("DATA/USERS.DAT"), std::string(1000, 'u'));  // no whole record
  write_file(dir.file("tallymon.cfg"),
             "My BBS\r\nDATA\r\nmissing\\avg\r\ny\r\ny\r\n11, 14, 15, 7, 10, 1\r\n");
  ChannelTable files{testing::real_files()};
  const CheckReport report = check_configuration(files, "01-03-2027");
  const std::string users = dos_form(dir.file("DATA/USERS.DAT"));
  // The bulletins' directory is missing: both bulletins meet it, and the check names it once.
  const std::string out = dos_form(dir.file("missing"));
  const std::vector<std::string> expected = {
      "tallymon.cfg:2: DATA: " + users +
          " is 1,000 bytes, not a whole number of 1,567-byte records",
      "tallymon.cfg:3: missing\\avg: " + out +
          ": No such file or directory (the run stops with 76 \"Path not found\")",
  };
  std::vector<std::string> found;
  for (const std::string& finding : report.findings) {
    EXPECT_EQ(finding.find('/'), std::string::npos) << finding;
    // The spelling of the drive and of the temporary directory is the system's.
    found.push_back(lower(finding));
  }
  for (const std::string& line : expected) {
    EXPECT_NE(std::find(found.begin(), found.end(), lower(line)), found.end()) << line;
  }
}

// Both the run's message (62, the file ending early) and the check's finding give the fix that
// Windows has.
TEST(ConfigCheckOnWindows, LfOnlyLineEndsNameTheWindowsFix) {
  TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  write_file(dir.file("tallymon.cfg"), "My BBS\n.\navg\ny\ny\n11, 14, 15, 7, 10, 1\n");
  ChannelTable files{testing::real_files()};
  const auto failure = testing::failure_of([&] { read_config_file(files); });
  close_all_channels(files, CloseMode::discard);
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->cause().reason,
            "the file ends before the header colour (value 7 of 11); " + std::string(kWindowsFix));

  const CheckReport report = check_configuration(files, "01-03-2027");
  ASSERT_FALSE(report.findings.empty());
  EXPECT_EQ(report.findings[0], "tallymon.cfg:6: " + failure->cause().reason);
  for (const std::string& finding : report.findings)
    EXPECT_EQ(finding.find("unix2dos"), std::string::npos) << finding;
}

}  // namespace
}  // namespace tally
