/*
 * Checks the parser for the value that maps drive letters to directories: entries separated by
 * semicolons, each a letter, an equals sign and an absolute path. A good value fills the map that
 * drive_root then reads; a bad one gives false and a message quoting the entry.
 */
#include "shared/drive_map.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

TEST(ParseDriveMap, ReadsLettersAndDirectories) {
  DriveMap map;
  std::string problem;
  // The lower-case d is filed as D. Z is the exception to dropping a trailing slash: its directory
  // is nothing but the slash, which must stay.
  ASSERT_TRUE(parse_drive_map("C=/home/sysop/dosbox/c;d=/srv/bbs-d/;Z=/", map, problem)) << problem;
  // A letter with no directory gives a null pointer, so this stops the test before the pointer is
  // read.
  ASSERT_NE(drive_root(map, 'C'), nullptr);
  EXPECT_EQ(*drive_root(map, 'C'), "/home/sysop/dosbox/c");
  EXPECT_EQ(*drive_root(map, 'c'), "/home/sysop/dosbox/c");
  ASSERT_NE(drive_root(map, 'D'), nullptr);
  EXPECT_EQ(*drive_root(map, 'D'), "/srv/bbs-d");  // the trailing "/" dropped
  ASSERT_NE(drive_root(map, 'Z'), nullptr);
  EXPECT_EQ(*drive_root(map, 'Z'), "/");
  EXPECT_EQ(drive_root(map, 'E'), nullptr);
  EXPECT_EQ(drive_root(map, '1'), nullptr);
  EXPECT_FALSE(drive_map_is_empty(map));
}

TEST(ParseDriveMap, DoubledSlashesAndEmptyEntries) {
  DriveMap map;
  std::string problem;
  // Empty entries between semicolons are passed over, and a run of slashes shrinks to one.
  ASSERT_TRUE(parse_drive_map(";C=//home//sysop/;;", map, problem)) << problem;
  ASSERT_NE(drive_root(map, 'C'), nullptr);
  EXPECT_EQ(*drive_root(map, 'C'), "/home/sysop");
}

TEST(ParseDriveMap, NothingMappedWhenEmpty) {
  for (const std::string text : {"", ";", ";;"}) {
    SCOPED_TRACE(text);
    DriveMap map;
    std::string problem;
    // An empty value counts as success, and the map simply stays empty.
    ASSERT_TRUE(parse_drive_map(text, map, problem));
    EXPECT_TRUE(drive_map_is_empty(map));
  }
}

TEST(ParseDriveMap, RefusesMalformedValues) {
  struct Row {
    const char* what;
    std::string text;
    std::string problem;
  };
  // The message quotes the entry as typed but names the drive in capitals: c=/b is refused as a
  // second drive C.
  const std::vector<Row> rows = {
      {"no equals sign", "C/home",
       "TALLY_DRIVES: entry \"C/home\" is not a drive letter, \"=\" and a directory"},
      {"colon instead of equals", "C:=/x",
       "TALLY_DRIVES: entry \"C:=/x\" is not a drive letter, \"=\" and a directory"},
      {"two letters", "CD=/x",
       "TALLY_DRIVES: entry \"CD=/x\" is not a drive letter, \"=\" and a directory"},
      {"a digit", "1=/x",
       "TALLY_DRIVES: entry \"1=/x\" is not a drive letter, \"=\" and a directory"},
      {"no directory", "C=",
       "TALLY_DRIVES: entry \"C=\" does not name an absolute directory (one starting with "
       "\"/\")"},
      {"relative directory", "C=dosbox/c",
       "TALLY_DRIVES: entry \"C=dosbox/c\" does not name an absolute directory (one starting "
       "with \"/\")"},
      {"dot dot in the directory", "C=/home/../x",
       "TALLY_DRIVES: entry \"C=/home/../x\" names a directory with a \".\" or \"..\" "
       "component"},
      {"a letter twice, in either case", "C=/a;c=/b",
       "TALLY_DRIVES: entry \"c=/b\" maps drive C: a second time"},
      {"a good entry before a bad one", "C=/a;D",
       "TALLY_DRIVES: entry \"D\" is not a drive letter, \"=\" and a directory"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    DriveMap map;
    // Put in beforehand so that the last check can tell an untouched map from a cleared one. In
    // the final row C=/a is good, yet the bad D after it refuses the whole value.
    map.roots[0] = "/kept";
    std::string problem;
    EXPECT_FALSE(parse_drive_map(row.text, map, problem));
    EXPECT_EQ(problem, row.problem);
    EXPECT_EQ(map.roots[0], "/kept");  // a refused value changes nothing
  }
}

}  // namespace
}  // namespace tally
