/*
 * Checks how leading blanks are trimmed and how text is cut from the left or right, with counts of
 * zero, beyond the length and below zero.
 */
#include "shared/text_functions.h"

#include <gtest/gtest.h>

#include <string>

#include "shared/runtime_errors.h"
#include "support/error_of.h"

namespace tally {
namespace {

using testing::error_of;

struct TextRow {
  const char* what;
  std::string result;
  // Compared with a std::string, so the contents are compared, not the pointers.
  const char* expected;
};

TEST(TextOperations, EveryRow) {
  // The functions under test run while this table is built, before any row's trace is set.
  const TextRow rows[] = {
      {"trim a positive text form", trim_leading_blanks(" 2.5"), "2.5"},
      {"trim leaves a minus", trim_leading_blanks("-3"), "-3"},
      {"trim keeps tabs", trim_leading_blanks("  \t1"), "\t1"},
      {"trim blanks only", trim_leading_blanks("   "), ""},
      {"left 3 of a long text", left_text("12.34567", 3), "12."},
      {"left 3 of three", left_text("2.5", 3), "2.5"},
      {"left 3 of one", left_text("0", 3), "0"},
      {"left 0", left_text("abc", 0), ""},
      {"right 2 of a date", right_text("07-15-1994", 2), "94"},
      {"right of a shorter text", right_text("7", 2), "7"},
      {"right 0", right_text("abc", 0), ""},
  };
  for (const TextRow& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(row.result, row.expected);
  }
}

TEST(TextOperations, NegativeCountIsIllegalFunctionCall) {
  // Passed as a lambda so that the call happens inside error_of, which hands back the error to
  // compare.
  EXPECT_EQ(error_of([] { left_text("abc", -1); }), error::illegal_function_call);
  EXPECT_EQ(error_of([] { right_text("abc", -1); }), error::illegal_function_call);
}

}  // namespace
}  // namespace tally
