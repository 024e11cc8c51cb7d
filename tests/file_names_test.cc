/*
 * Checks how a name given by a program becomes a file on the host, in two steps. The resolving
 * tests work on strings alone, with made-up current directories and drive maps: a name is joined,
 * its dots are reduced and its length is checked, giving a path and an upper-case key, or a
 * RuntimeError with a number. The LocateFile tests then match such a path against real directory
 * entries without regard to case, in a temporary directory filled afresh for each test.
 * InsideAMappedDrive chains the two steps, since resolving keeps the letter case as given and only
 * locating finds the stored spelling.
 */
#include "shared/file_names.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <string>
#include <vector>

#include "shared/runtime_errors.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::make_directory;
using testing::TempDir;
using testing::write_file;

TEST(ResolveFileName, BuildsTheFullPath) {
  struct Row {
    const char* what;
    std::string name;
    std::string current_dir;
    std::string path;
    // The whole path in upper case, current directory included, so spellings that differ only in
    // case share one key.
    std::string key;
  };
  // Dots are reduced component by component after joining: "../../x" in "/d/e" drops "e", then
  // "d", and leaves "/x". A doubled separator counts as an empty component, so in "a//../b" the
  // dot dot removes that empty one and "a" survives, giving "/d/a/b".
  const std::vector<Row> rows = {
      {"relative name", "tallymon.cfg", "/BBS", "/BBS/tallymon.cfg", "/BBS/TALLYMON.CFG"},
      {"user file from a directory", "bbs\\users.dat", "/home/sysop", "/home/sysop/bbs/users.dat",
       "/HOME/SYSOP/BBS/USERS.DAT"},
      {"current directory is the root", "x.txt", "/", "/x.txt", "/X.TXT"},
      {"absolute with backslashes", "\\bbs\\Bull.ans", "/ignored", "/bbs/Bull.ans",
       "/BBS/BULL.ANS"},
      {"absolute with slashes", "/bbs/x", "/ignored", "/bbs/x", "/BBS/X"},
      {"dot dropped", "./a/./b", "/d", "/d/a/b", "/D/A/B"},
      {"dot dot drops the component before", "a/../b", "/d", "/d/b", "/D/B"},
      {"dot dot into the current directory", "../../x", "/d/e", "/x", "/X"},
      {"doubled separator stays", "bbs\\\\users.dat", "/d", "/d/bbs//users.dat",
       "/D/BBS//USERS.DAT"},
      {"dot dot drops an empty component", "a//../b", "/d", "/d/a/b", "/D/A/B"},
      {"trailing separator stays", "bbs/", "/d", "/d/bbs/", "/D/BBS/"},
      {"several dots, long components", "average.user.ans", "/d", "/d/average.user.ans",
       "/D/AVERAGE.USER.ANS"},
      {"no cut after eight characters", "AVERAGEUSER.ans", "/d", "/d/AVERAGEUSER.ans",
       "/D/AVERAGEUSER.ANS"},
      {"blanks are ordinary characters", " a b ", "/d", "/d/ a b ", "/D/ A B "},
      {"other punctuation is allowed", "a-b_c~d!e#f$g%h&i'j(k)l@m^n`o{p}", "/d",
       "/d/a-b_c~d!e#f$g%h&i'j(k)l@m^n`o{p}", "/D/A-B_C~D!E#F$G%H&I'J(K)L@M^N`O{P}"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ResolvedName resolved = resolve_file_name(row.name, row.current_dir);
    EXPECT_EQ(resolved.path, row.path);
    EXPECT_EQ(resolved.key, row.key);
  }
}

// Turns the outcome into a number that can be compared: the RuntimeError's number, or 0 when the
// name resolves. An exception of another type passes through and fails the test.
int resolve_error(const std::string& name, const std::string& current_dir) {
  try {
    resolve_file_name(name, current_dir);
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

TEST(ResolveFileName, RefusesBadNames) {
  // The colon is in this list because no drive map is passed here; with a map it is accepted after
  // a single drive letter.
  const std::vector<std::string> refused_characters = {
      "\"", "+", ",", ":",    ";",    "<",  "=",    ">",    "[",   "]",
      "|",  "*", "?", "\x01", "\x1F", "\t", "\x7F", "\x80", "\xFF"};
  for (const std::string& c : refused_characters) {
    // Shown as a number because control characters would not print; the cast makes the last two
    // appear as 128 and 255 instead of negative values where char is signed.
    SCOPED_TRACE("character " + std::to_string(static_cast<unsigned char>(c[0])));
    EXPECT_EQ(resolve_error("bbs" + c + "x", "/d"), error::bad_file_name);
  }
  struct Row {
    const char* what;
    std::string name;
    std::string current_dir;
  };
  // Going above the root is an error, not a stop at the root: in "/a/../../x" the first dot dot
  // removes "a" and the second finds nothing left to remove.
  const std::vector<Row> rows = {
      {"drive letter", "C:\\BBS", "/d"},
      {"refused character in a directory part", "C:\\BBS<1>\\users.dat", "/d"},
      {"above the root from the root", "..", "/"},
      {"above the root through the current directory", "../../x", "/d"},
      {"above the root in an absolute name", "/a/../../x", "/d"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(resolve_error(row.name, row.current_dir), error::bad_file_name);
  }
}

TEST(ResolveFileName, FullPathOfAtMost129Characters) {
  // "/d/" and a name: 3 + 126 = 129 characters.
  EXPECT_EQ(resolve_error(std::string(126, 'n'), "/d"), 0);
  // One character more makes 130, which pins the limit from both sides.
  EXPECT_EQ(resolve_error(std::string(127, 'n'), "/d"), error::bad_file_name);
  // A long current directory counts too: 127 + "/x" = 129 characters.
  EXPECT_EQ(resolve_error("x", "/" + std::string(126, 'd')), 0);
  EXPECT_EQ(resolve_error("xy", "/" + std::string(126, 'd')), error::bad_file_name);
}

// Uses EXPECT_TRUE because the fatal ASSERT_TRUE needs a function returning void; a bad map text
// is therefore reported with its problem, and the test runs on.
DriveMap map_of(const std::string& text) {
  DriveMap map;
  std::string problem;
  EXPECT_TRUE(parse_drive_map(text, map, problem)) << problem;
  return map;
}

// Overload for names resolved with a drive map. The current directory is fixed, because a name
// with a drive letter does not use it.
int resolve_error(const std::string& name, const DriveMap& drives) {
  try {
    resolve_file_name(name, "/cwd", drives);
  } catch (const RuntimeError& e) {
    return e.number();
  }
  return 0;
}

TEST(ResolveFileName, DriveLettersWithAMap) {
  const DriveMap drives = map_of("C=/home/sysop/dosbox/c;D=/srv/bbs-d;R=/");
  struct Row {
    const char* what;
    std::string name;
    std::string path;
  };
  // A name such as "C:BBS\DATA" starts at the drive's root, not at "/cwd": there is no current
  // directory per drive. The "R:" row guards the joining with a host root, where "/" and "etc/x"
  // must give "/etc/x" with a single leading slash.
  const std::vector<Row> rows = {
      {"mapped letter", "C:\\BBS\\DATA\\users.dat", "/home/sysop/dosbox/c/BBS/DATA/users.dat"},
      {"lower-case letter", "d:\\text\\average", "/srv/bbs-d/text/average"},
      {"slashes on a drive", "C:/BBS/DATA", "/home/sysop/dosbox/c/BBS/DATA"},
      {"drive alone is its root", "C:", "/home/sysop/dosbox/c"},
      {"drive and separator is its root", "C:\\", "/home/sysop/dosbox/c"},
      {"no separator counts from the root", "C:BBS\\DATA", "/home/sysop/dosbox/c/BBS/DATA"},
      {"dot dot inside the drive", "C:\\BBS\\..\\DOOR", "/home/sysop/dosbox/c/DOOR"},
      {"dot dot back to the drive's root", "C:\\BBS\\..", "/home/sysop/dosbox/c"},
      {"drive mapped to the host root", "R:\\etc\\x", "/etc/x"},
      {"without a drive, as before", "bbs\\data", "/cwd/bbs/data"},
      {"absolute without a drive, as before", "\\srv\\x", "/srv/x"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const ResolvedName resolved = resolve_file_name(row.name, "/cwd", drives);
    EXPECT_EQ(resolved.path, row.path);
    // The key is built from the host path, so the mapped directory is put in upper case along with
    // the rest.
    std::string key = row.path;
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char
    // first.
    for (char& c : key) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(resolved.key, key);
  }
}

TEST(ResolveFileName, DriveLetterErrors) {
  const DriveMap drives = map_of("C=/home/sysop/dosbox/c");
  const DriveMap none;
  struct Row {
    const char* what;
    std::string name;
    // A reference, so both maps must outlive the rows; they are declared before them in this test.
    const DriveMap& drives;
    int error;
  };
  // When two errors apply, the malformed name wins: "E:\a<b" has an unmapped letter and a refused
  // character, and gives bad_file_name, not device_unavailable.
  const std::vector<Row> rows = {
      {"unmapped letter", "E:\\BBS", drives, error::device_unavailable},
      {"unmapped letter alone", "e:", drives, error::device_unavailable},
      {"without a map a drive letter is refused", "C:\\BBS", none, error::bad_file_name},
      {"dot dot above the drive's root", "C:\\..\\x", drives, error::bad_file_name},
      {"dot dot above the root, no separator", "C:BBS\\..\\..", drives, error::bad_file_name},
      {"a second colon", "C:\\BBS:x", drives, error::bad_file_name},
      {"refused character before the drive is looked up", "E:\\a<b", drives, error::bad_file_name},
      {"two letters before the colon", "CC:\\BBS", drives, error::bad_file_name},
      {"a digit before the colon", "1:\\BBS", drives, error::bad_file_name},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(resolve_error(row.name, row.drives), row.error);
  }
}

TEST(ResolveFileName, DriveNamesCountTheirDosForm) {
  // The DOS form, "C:\" and 126 characters, is 129 long; the host directory does not count.
  const DriveMap drives = map_of("C=/" + std::string(200, 'h'));
  // The separator counts even when it is not written: "C:" with 126 characters is measured as
  // "C:\" with 126, which is 129 as well.
  EXPECT_EQ(resolve_error("C:\\" + std::string(126, 'n'), drives), 0);
  EXPECT_EQ(resolve_error("C:" + std::string(126, 'n'), drives), 0);
  EXPECT_EQ(resolve_error("C:\\" + std::string(127, 'n'), drives), error::bad_file_name);
  // The length is taken after the dots are reduced: 134 characters as written, but 129 once
  // "a\..\" is gone.
  EXPECT_EQ(resolve_error("C:\\a\\..\\" + std::string(126, 'n'), drives), 0);
  // 3 + 60 + 1 + 65 = 129 is accepted; the next name has one character more and is refused.
  EXPECT_EQ(resolve_error("C:\\" + std::string(60, 'a') + "\\" + std::string(65, 'b'), drives), 0);
  EXPECT_EQ(resolve_error("C:\\" + std::string(60, 'a') + "\\" + std::string(66, 'b'), drives),
            error::bad_file_name);
}

TEST(IsDeviceName, FirstFourCharactersAndAColon) {
  struct Row {
    std::string name;
    bool device;
  };
  // The colon must be the fifth character, and what follows it does not matter. Only COM1, COM2
  // and LPT1 to LPT3 count among the numbered ports tried here, and "C:\BBS" must stay a file
  // name.
  const std::vector<Row> rows = {
      {"SCRN:out", true}, {"scrn:", true},     {"KYBD:", true},   {"Cons:x", true},
      {"COM1:", true},    {"com2:9600", true}, {"LPT1:", true},   {"LPT2:", true},
      {"lpt3:", true},    {"PIPE:name", true}, {"COM3:", false},  {"LPT4:", false},
      {"SCRN", false},    {"SCRNX", false},    {"XSCRN:", false}, {"", false},
      {"C:\\BBS", false}, {"nul", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(is_device_name(row.name), row.device);
  }
}

class LocateFile : public ::testing::Test {
 protected:
  void SetUp() override {
    make_directory(dir.file("BBS"));
    write_file(dir.file("BBS/USERS.DAT"), "users");
    write_file(dir.file("BBS/Mixed.Txt"), "mixed");
    // Three entries that differ only in case; they need a file system that tells case apart, or
    // they would be one file.
    write_file(dir.file("BBS/twin"), "lower");
    write_file(dir.file("BBS/TWIN"), "upper");
    write_file(dir.file("BBS/Twin"), "title");
  }
  TempDir dir;
};

TEST_F(LocateFile, MatchesComponentsWithoutRegardToCase) {
  struct Row {
    const char* what;
    std::string name;  // below the temporary directory
    std::string path;
    bool exists;
  };
  // "tWIN" matches none of the three exactly, so byte order decides: upper-case letters sort
  // before lower-case ones, which puts "TWIN" ahead of "Twin" and "twin". For a new file the
  // directory still takes its stored spelling, so "/bbs/New.Ans" becomes "/BBS/New.Ans".
  const std::vector<Row> rows = {
      {"exact", "/BBS/USERS.DAT", "/BBS/USERS.DAT", true},
      {"directory and file in another case", "/bbs/users.dat", "/BBS/USERS.DAT", true},
      {"mixed case stored", "/bbs/MIXED.TXT", "/BBS/Mixed.Txt", true},
      {"exact match wins", "/BBS/Twin", "/BBS/Twin", true},
      {"first in byte order among several", "/BBS/tWIN", "/BBS/TWIN", true},
      {"new file spelled as given", "/bbs/New.Ans", "/BBS/New.Ans", false},
      {"doubled separator", "/bbs//users.dat", "/BBS//USERS.DAT", true},
      {"directory itself", "/bbs/", "/BBS/", true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LocatedFile located;
    // The result is 0 even when the last component is missing; only located.exists tells the two
    // cases apart.
    ASSERT_EQ(locate_file(testing::real_names(), dir.path() + row.name, located), 0);
    EXPECT_EQ(located.path, dir.path() + row.path);
    EXPECT_EQ(located.exists, row.exists);
  }
}

TEST_F(LocateFile, InsideAMappedDrive) {
  DriveMap drives;
  std::string problem;
  ASSERT_TRUE(parse_drive_map("C=" + dir.path(), drives, problem)) << problem;
  const ResolvedName resolved = resolve_file_name("c:\\bbs\\mixed.txt", "/cwd", drives);
  LocatedFile located;
  ASSERT_EQ(locate_file(testing::real_names(), resolved.path, located), 0);
  EXPECT_EQ(located.path, dir.path() + "/BBS/Mixed.Txt");
  EXPECT_TRUE(located.exists);
}

TEST_F(LocateFile, MissingDirectory) {
  LocatedFile located;
  // A missing directory, unlike a missing last component, is a failure, returned as a negative
  // errno value and not thrown.
  EXPECT_EQ(locate_file(testing::real_names(), dir.path() + "/nodir/users.dat", located), -ENOENT);
  // "users.dat" is matched to the regular file USERS.DAT, which cannot have anything below it.
  EXPECT_EQ(locate_file(testing::real_names(), dir.path() + "/bbs/users.dat/x", located), -ENOTDIR);
}

TEST_F(LocateFile, BrokenLinkCountsAsExisting) {
  // The link's target does not exist, so a check that followed links would wrongly call the name
  // free.
  ASSERT_EQ(::symlink("nowhere", dir.file("BBS/link").c_str()), 0);
  LocatedFile located;
  ASSERT_EQ(locate_file(testing::real_names(), dir.path() + "/bbs/LINK", located), 0);
  EXPECT_EQ(located.path, dir.path() + "/BBS/link");
  EXPECT_TRUE(located.exists);
}

// Another spelling of a special object (a pipe, a link to a device): an input locates it, so
// that opening it tells what it is; an output takes only a regular file for another spelling,
// so the name as given is a new file. A regular file of the name comes first for both.
TEST_F(LocateFile, AnInputsOtherSpellingMayBeASpecialObject) {
  ASSERT_EQ(::mkfifo(dir.file("BBS/PIPE.DAT").c_str(), 0644), 0);
  ASSERT_EQ(::symlink("/dev/zero", dir.file("BBS/ZERO.DAT").c_str()), 0);
  // Stands beside the regular USERS.DAT made by SetUp, so "/BBS/users.dat" has two candidates.
  ASSERT_EQ(::mkfifo(dir.file("BBS/Users.Dat").c_str(), 0644), 0);
  // A directory is no match for a last component in another spelling, so "/BBS/sub.dat" stays as
  // given and counts as new.
  make_directory(dir.file("BBS/Sub.Dat"));
  struct Row {
    const char* what;
    std::string name;
    LookFor purpose;
    std::string path;
    bool exists;
  };
  const std::vector<Row> rows = {
      {"a pipe, for an input", "/BBS/pipe.dat", LookFor::input, "/BBS/PIPE.DAT", true},
      {"a link to a device, for an input", "/BBS/zero.dat", LookFor::input, "/BBS/ZERO.DAT", true},
      {"a pipe, for an output", "/BBS/pipe.dat", LookFor::output, "/BBS/pipe.dat", false},
      {"a link to a device, for an output", "/BBS/zero.dat", LookFor::output, "/BBS/zero.dat",
       false},
      {"a regular file before a pipe", "/BBS/users.dat", LookFor::input, "/BBS/USERS.DAT", true},
      {"no directory, for an input", "/BBS/sub.dat", LookFor::input, "/BBS/sub.dat", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    LocatedFile located;
    ASSERT_EQ(locate_file(testing::real_names(), dir.path() + row.name, located, row.purpose), 0);
    EXPECT_EQ(located.path, dir.path() + row.path);
    EXPECT_EQ(located.exists, row.exists);
  }
}

}  // namespace
}  // namespace tally
