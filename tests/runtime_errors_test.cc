#include "shared/runtime_errors.h"

#include <gtest/gtest.h>

namespace tally {
namespace {

TEST(ErrorMessages, EveryNumberOfTheTable) {
  struct Row {
    int number;
    const char* message;
  };
  const Row rows[] = {
      {5, "Illegal function call"},   {6, "Overflow"},
      {7, "Out of memory"},           {11, "Division by zero"},
      {25, "Device fault"},           {52, "Bad file name or number"},
      {53, "File not found"},         {54, "Bad file mode"},
      {55, "File already open"},      {57, "Device I/O error"},
      {59, "Bad record length"},      {61, "Disk full"},
      {62, "Input past end of file"}, {63, "Bad record number"},
      {64, "Bad file name"},          {67, "Too many files"},
      {68, "Device unavailable"},     {70, "Permission denied"},
      {71, "Disk not ready"},         {72, "Disk-media error"},
      {75, "Path/File access error"}, {76, "Path not found"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.number);
    EXPECT_EQ(error_message(row.number), row.message);
  }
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

}  // namespace
}  // namespace tally
