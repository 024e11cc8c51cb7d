// Names resolved by the DOS rules, as on a file system with drive letters: the pure resolver,
// and resolve_name_for asking a file system with drives for the directories it needs.

#include <gtest/gtest.h>

#include <cerrno>
#include <map>
#include <string>
#include <vector>

#include "shared/drive_map.h"
#include "shared/file_names.h"
#include "shared/runtime_errors.h"
#include "support/error_of.h"

namespace tally {
namespace {

using testing::error_of;

TEST(DosNames, ResolvesByDriveAndItsCurrentDirectory) {
  struct Row {
    const char* what;
    std::string name;
    char drive;             // the drive that applies
    std::string drive_dir;  // its current directory
    std::string path;
    std::string dos;
  };
  const std::vector<Row> rows = {
      {"relative name on the current drive", "tallymon.cfg", 'C', "/C:/BBS", "/C:/BBS/tallymon.cfg",
       "C:\\BBS\\tallymon.cfg"},
      {"user file from the configured directory", "c:\\bbs\\USERS.DAT", 'C', "",
       "/C:/bbs/USERS.DAT", "C:\\bbs\\USERS.DAT"},
      {"drive and relative name: that drive's directory", "D:BBS", 'D', "/D:/DATA/OLD",
       "/D:/DATA/OLD/BBS", "D:\\DATA\\OLD\\BBS"},
      {"drive alone: its current directory and a separator", "d:", 'D', "/D:/DATA", "/D:/DATA/",
       "D:\\DATA\\"},
      {"root of the current drive", "\\bull.ans", 'C', "", "/C:/bull.ans", "C:\\bull.ans"},
      {"both separators", "e:/bbs\\sub/x.asc", 'E', "", "/E:/bbs/sub/x.asc", "E:\\bbs\\sub\\x.asc"},
      {"current directory is the drive's root", "x", 'C', "/C:", "/C:/x", "C:\\x"},
      {"dot and dot dot", "./a/../b/./c", 'C', "/C:/BBS", "/C:/BBS/b/c", "C:\\BBS\\b\\c"},
      {"dot dot up to the root", "..\\..\\x", 'C', "/C:/A/B", "/C:/x", "C:\\x"},
      {"doubled separator stays", "C:\\BBS\\\\USERS.DAT", 'C', "", "/C:/BBS//USERS.DAT",
       "C:\\BBS\\\\USERS.DAT"},
      {"doubled separator after the drive stays", "C:\\\\x", 'C', "", "/C://x", "C:\\\\x"},
      {"no cut after eight characters", "C:\\BBS\\AVERAGEUSER.ans", 'C', "",
       "/C:/BBS/AVERAGEUSER.ans", "C:\\BBS\\AVERAGEUSER.ans"},
      {"blanks are ordinary characters", "C: a b ", 'C', "/C:", "/C:/ a b ", "C:\\ a b "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ResolvedName resolved = resolve_dos_file_name(row.name, row.drive, row.drive_dir);
    EXPECT_EQ(resolved.path, row.path);
    EXPECT_EQ(dos_form(resolved.path), row.dos);
    std::string upper = row.path;
    for (char& c : upper) c = (c >= 'a' && c <= 'z') ? static_cast<char>(c - 32) : c;
    EXPECT_EQ(resolved.key, upper);
  }
  // The same file written two ways has the same key.
  EXPECT_EQ(resolve_dos_file_name("c:\\bbs\\a.txt", 'C', "").key,
            resolve_dos_file_name("C:\\BBS\\A.TXT", 'C', "").key);
  EXPECT_EQ(dos_form("/C:"), "C:\\");
}

TEST(DosNames, RefusesBadNames) {
  struct Row {
    const char* what;
    std::string name;
  };
  const std::vector<Row> rows = {
      {"refused character", "C:\\BBS<1>"},
      {"colon after the drive", "C:\\BBS\\A:B"},
      {"a digit is no drive", "1:\\x"},
      {"wildcard", "C:\\BBS\\*.ans"},
      {"control byte", "C:\\BBS\\a\tb"},
      {"byte above 0x7E", "C:\\BBS\\\x80"},
      {"dot dot above the drive's root", "C:\\.."},
      {"dot dot above the root, relative", "..\\..\\..\\x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(error_of([&] { resolve_dos_file_name(row.name, 'C', "/C:/BBS"); }),
              error::bad_file_name);
  }
}

// A component Windows takes as a device is refused before the file system is asked, with 68
// and the line for standard error naming the component; names that only look like one are
// files.
TEST(DosNames, RefusesWindowsDeviceNames) {
  struct Row {
    const char* what;
    std::string name;
    std::string path;       // the DOS form on standard error
    std::string component;  // the one the line names
  };
  const std::vector<Row> rows = {
      {"the null device", "NUL", "C:\\BBS\\NUL", "NUL"},
      {"lower case with an extension", "nul.txt", "C:\\BBS\\nul.txt", "nul.txt"},
      {"console in a directory", "out\\con.x", "C:\\BBS\\out\\con.x", "con.x"},
      {"the printer, mixed case", "C:\\BBS\\Prn.ans", "C:\\BBS\\Prn.ans", "Prn.ans"},
      {"auxiliary", "aux", "C:\\BBS\\aux", "aux"},
      {"first serial port", "COM1", "C:\\BBS\\COM1", "COM1"},
      {"last serial port", "com9.log", "C:\\BBS\\com9.log", "com9.log"},
      {"first printer port", "C:\\LPT1", "C:\\LPT1", "LPT1"},
      {"last printer port", "lpt9.asc", "C:\\BBS\\lpt9.asc", "lpt9.asc"},
      {"console input", "CONIN$", "C:\\BBS\\CONIN$", "CONIN$"},
      {"console output with an extension", "conout$.txt", "C:\\BBS\\conout$.txt", "conout$.txt"},
      {"trailing dots", "nul...", "C:\\BBS\\nul...", "nul..."},
      {"trailing blanks", "CON  ", "C:\\BBS\\CON  ", "CON  "},
      {"blanks before the extension", "con .ans", "C:\\BBS\\con .ans", "con .ans"},
      {"two extensions", "NUL.tar.gz", "C:\\BBS\\NUL.tar.gz", "NUL.tar.gz"},
      {"a directory on the way", "C:\\AUX\\USERS.DAT", "C:\\AUX\\USERS.DAT", "AUX"},
      {"the device namespace", "\\\\.\\NUL", "C:\\\\NUL", "NUL"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const auto failure =
        testing::failure_of([&] { resolve_dos_file_name(row.name, 'C', "/C:/BBS"); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number(), error::device_unavailable);
    EXPECT_EQ(error_cause_line("tallymon", *failure),
              "tallymon: " + row.path + ": \"" + row.component + "\" is a Windows device name");
  }
  // Names that are no device: other ports, longer or shorter words, a device word inside a
  // name, a leading blank.
  for (const std::string name : {"COM0", "LPT10", "COM", "CONSOLE", "NULL.txt", "xnul", "CON1",
                                 "AUX_2", "conin", " nul", "nul_.txt", "C:\\BBS\\PRNS\\x"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(error_of([&] { resolve_dos_file_name(name, 'C', "/C:/BBS"); }), 0);
  }
}

// The limit counts the DOS form "C:\...": 129 characters pass, 130 do not.
TEST(DosNames, LimitCountsTheDosForm) {
  const std::string dir = "C:\\" + std::string(100, 'd') + "\\";  // 104 characters
  const std::string fits = dir + std::string(129 - dir.size(), 'f');
  EXPECT_EQ(dos_form(resolve_dos_file_name(fits, 'C', "").path).size(), 129u);
  EXPECT_EQ(error_of([&] { resolve_dos_file_name(fits + "g", 'C', ""); }), error::bad_file_name);
  // A relative name counts with the directory it lands in.
  EXPECT_EQ(error_of([&] {
              resolve_dos_file_name(std::string(26, 'f'), 'C', "/C:/" + std::string(100, 'd'));
            }),
            error::bad_file_name);
  EXPECT_EQ(error_of([&] {
              resolve_dos_file_name(std::string(25, 'f'), 'C', "/C:/" + std::string(100, 'd'));
            }),
            0);
}

// Drives C: (current, at \BBS) and D: (at \DATA); no other drive exists.
class DriveFileSystem final : public FileNames, public DriveLetters {
 public:
  std::vector<std::string> asked;  // what resolve_name_for asked for

  int status(const std::string&, FileStatus&) override { return -ENOSYS; }
  int read_link(const std::string&, std::string&) override { return -ENOSYS; }
  int list_directory(const std::string&, std::vector<std::string>&) override { return -ENOSYS; }
  int current_directory(std::string& out) override {
    asked.push_back("current");
    out = "/C:/BBS";
    return 0;
  }
  bool drive_exists(char drive) override {
    asked.push_back(std::string("exists ") + drive);
    return directories_.count(drive) != 0;
  }
  int drive_directory(char drive, std::string& out) override {
    asked.push_back(std::string("directory ") + drive);
    const auto found = directories_.find(drive);
    if (found == directories_.end()) return -ENODEV;
    out = found->second;
    return 0;
  }

 private:
  std::map<char, std::string> directories_ = {{'C', "/C:/BBS"}, {'D', "/D:/DATA"}};
};

TEST(DosNames, ResolveNameForAsksForTheDirectoryTheNameNeeds) {
  struct Row {
    const char* what;
    std::string name;
    int result;
    std::string path;
    std::vector<std::string> asked;
  };
  const std::vector<Row> rows = {
      {"relative: the current directory", "tallymon.cfg", 0, "/C:/BBS/tallymon.cfg", {"current"}},
      {"root of the current drive", "\\x", 0, "/C:/x", {"current"}},
      {"another drive, relative", "d:bbs", 0, "/D:/DATA/bbs", {"directory D"}},
      {"another drive, absolute", "D:\\x", 0, "/D:/x", {"exists D"}},
      {"missing drive, relative", "q:x", -ENODEV, "", {"directory Q"}},
      {"missing drive, absolute", "Q:\\x", -ENODEV, "", {"exists Q"}},
  };
  // The system's drive letters are the drives: a drive map changes nothing.
  DriveMap mapped;
  std::string problem;
  ASSERT_TRUE(parse_drive_map("C=/srv/c;D=/srv/d;Q=/srv/q", mapped, problem)) << problem;
  for (const DriveMap& drives : {DriveMap{}, mapped}) {
    for (const Row& row : rows) {
      SCOPED_TRACE(row.what);
      DriveFileSystem fs;
      ResolvedName resolved;
      EXPECT_EQ(resolve_name_for(fs, &fs, row.name, drives, resolved), row.result);
      if (row.result == 0) {
        EXPECT_EQ(resolved.path, row.path);
      }
      EXPECT_EQ(fs.asked, row.asked);
    }
  }
}

}  // namespace
}  // namespace tally
