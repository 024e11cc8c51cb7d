// The memory kept back for an end that runs out of it: the new handler gives it back once and
// throws, and a std::bad_alloc that escapes a program's main ends it with 7 and its lines.

#include "shared/memory_reserve.h"

#include <gtest/gtest.h>

#include <new>
#include <regex>
#include <string>

namespace tally {
namespace {

TEST(MemoryReserve, FirstFailedAllocationGivesTheReserveBackAndThrows) {
  ASSERT_TRUE(keep_memory_reserve());
  const std::new_handler handler = std::get_new_handler();
  ASSERT_NE(handler, nullptr);
  // What operator new does when the allocator has nothing: it calls the handler.
  EXPECT_THROW(handler(), std::bad_alloc);
  // Given back once: a later failure throws at once.
  EXPECT_EQ(std::get_new_handler(), nullptr);
  // Taken again, and given back without a failure.
  ASSERT_TRUE(keep_memory_reserve());
  EXPECT_NE(std::get_new_handler(), nullptr);
  release_memory_reserve();
  EXPECT_EQ(std::get_new_handler(), nullptr);
}

TEST(MemoryReserve, BadAllocThatEscapesMainEndsWithSevenAndItsLines) {
  struct Row {
    const char* what;
    bool with_report;
    bool runs_out;
    int status;
    const char* error;  // standard error, a pattern
  };
  const Row rows[] = {
      {"a run that ends", true, false, 3, ""},
      {"a run out of memory", true, true, 7,
       "Out of memory in module TALLYSET at address [0-9A-F]{4}:[0-9A-F]{4}\n"
       "tallyset: Out of memory\n"},
      {"a check out of memory", false, true, 7, "tallyset: Out of memory\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ::testing::internal::CaptureStderr();
    const int status = run_with_memory_reserve("TALLYSET", row.with_report, [&] {
      if (row.runs_out) throw std::bad_alloc();
      return 3;
    });
    const std::string error = ::testing::internal::GetCapturedStderr();
    release_memory_reserve();
    EXPECT_EQ(status, row.status);
#ifndef _WIN32  // there the lines go to the standard error handle, which the capture leaves alone
    EXPECT_TRUE(std::regex_match(error, std::regex(row.error))) << error;
#endif
  }
}

}  // namespace
}  // namespace tally
