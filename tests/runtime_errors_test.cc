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
      {error::illegal_function_call, "Illegal function call"},
      {error::device_io_error, "Device I/O error"},
      {error::disk_media_error, "Disk-media error"},
      {error::path_file_access_error, "Path/File access error"},
      {error::path_not_found, "Path not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(error_message(row.number), row.message);
  }
}

TEST(ErrorMessages, EveryErrorTheProgramsRaiseHasItsOwnText) {
  using namespace error;
  const int raised[] = {illegal_function_call, overflow,           out_of_memory,
                        division_by_zero,      device_fault,       bad_file_name_or_number,
                        file_not_found,        bad_file_mode,      file_already_open,
                        device_io_error,       bad_record_length,  disk_full,
                        input_past_end,        bad_record_number,  bad_file_name,
                        too_many_files,        device_unavailable, permission_denied,
                        disk_not_ready,        disk_media_error,   path_file_access_error,
                        path_not_found};
  for (int number : raised) EXPECT_NE(error_message(number), "Unprintable error") << number;
}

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

TEST(ErrorCauseLine, NamesTheFileAndTheCause) {
  struct Row {
    const char* what;
    RuntimeError failure;
    const char* line;
  };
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
