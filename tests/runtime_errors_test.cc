/*
 * Follows a run-time error from its number to the text a user reads. The number selects a message,
 * the raising place becomes a segment and an offset, and both travel in the thrown RuntimeError
 * with an optional cause. The last test joins program name, origin, file and reason into one line.
 * The tests share no state, so their order does not matter.
 */
#include "shared/runtime_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

namespace tally {
namespace {

TEST(ErrorMessages, SpotChecksOfTheTexts) {
  struct Row {
    int number;
    const char* message;
  };
  // The first and last numbers, and the texts with punctuation in them.
  const Row rows[] = {
      {5, "Illegal function call"},   {57, "Device I/O error"}, {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(error_message(row.number), row.message);
  }
}

TEST(ErrorMessages, SpotChecksOfTheNames) {
  EXPECT_EQ(error::overflow, 6);
  EXPECT_EQ(error::file_not_found, 53);
  EXPECT_EQ(error::disk_full, 61);
  EXPECT_EQ(error::input_past_end, 62);
  EXPECT_EQ(error::path_file_access_error, 75);
}

// 8 and 60 lie between numbers that have texts, so a gap must answer just like a number above 76.
TEST(ErrorMessages, NumberWithoutTextIsUnprintable) {
  for (int number : {1, 2, 4, 8, 60, 77, 200, 255}) {
    EXPECT_EQ(error_message(number), "Unprintable error") << number;
  }
}

TEST(ErrorLocations, PrintedAsFourHexDigitsEach) {
  EXPECT_EQ(format_location({0x1A2F, 0x030F}), "1A2F:030F");
  EXPECT_EQ(format_location({0, 0}), "0000:0000");
  EXPECT_EQ(format_location({0xFFFF, 0xABCD}), "FFFF:ABCD");
}

// The two raises stand on different lines of one file: the segment stays the same and the offset
// tells them apart.
TEST(ErrorLocations, EachRaisingPlaceHasItsOwn) {
  ErrorLocation first, second;
  try {
    raise_runtime_error(53);
  } catch (const RuntimeError& e) {
    first = e.where();
  }
  try {
    raise_runtime_error(53);
  } catch (const RuntimeError& e) {
    second = e.where();
  }
  EXPECT_NE(first, second);
  EXPECT_EQ(first.segment, second.segment);  // same source file
  // Only the file's name counts, not its directory, so an address does not change with the path
  // the source is built from.
  EXPECT_EQ(location_of("/a/b/file.cc", 7), location_of("other/dir/file.cc", 7));
}

TEST(RaiseRuntimeError, CarriesTheNumberAndNeverReturns) {
  bool after = false;
  try {
    raise_runtime_error(62);
    after = true;
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.number(), 62);
    EXPECT_STREQ(e.what(), "Input past end of file");
  }
  EXPECT_FALSE(after);
}

// An origin, when given, comes first. A file is followed by its errno text, or by the error's
// message when errno is 0. Without a file the reason ends the line, and the message stands before
// it only when there is no origin: error 6 with "no user was counted" gives "Overflow: no user was
// counted".
TEST(ErrorCauseLine, NamesTheFileAndTheCause) {
  struct Row {
    const char* what;
    RuntimeError failure;
    const char* line;
  };
  // The location appears in none of the expected lines, so one value serves all rows.
  const ErrorLocation at{1, 2};
  const Row rows[] = {
      {"file and errno", RuntimeError(53, at, {"/srv/bbs/data/USERS.DAT", ENOENT, {}, {}}),
       "tallymon: /srv/bbs/data/USERS.DAT: No such file or directory"},
      {"file without errno", RuntimeError(62, at, {"/srv/bbs/tallymon.cfg", 0, {}, {}}),
       "tallymon: /srv/bbs/tallymon.cfg: Input past end of file"},
      {"reason", RuntimeError(6, at, {{}, 0, "no user was counted", {}}),
       "tallymon: Overflow: no user was counted"},
      {"origin and reason",
       RuntimeError(64, at, {{}, 0, "drive C: is not mapped", "tallymon.cfg line 2: C:\\BBS"}),
       "tallymon: tallymon.cfg line 2: C:\\BBS: drive C: is not mapped"},
      {"origin and file", RuntimeError(53, at, {"/srv/x", ENOENT, {}, "tallymon.cfg line 2"}),
       "tallymon: tallymon.cfg line 2: /srv/x: No such file or directory"},
      {"origin alone", RuntimeError(6, at, {{}, 0, {}, "tallymon.cfg line 1"}),
       "tallymon: tallymon.cfg line 1: Overflow"},
      {"message alone", RuntimeError(11, at), "tallymon: Division by zero"},
      {"number without a message", RuntimeError(200, at), "tallymon: Unprintable error"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(error_cause_line("tallymon", row.failure), row.line);
  }
}

}  // namespace
}  // namespace tally
