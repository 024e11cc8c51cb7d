/*
 * Checks the arithmetic done in the wide Working type and the two ways out of it: rounding to a
 * 16-bit or 32-bit integer, and storing as a 32-bit float. Both ways round to nearest with ties to
 * even, and a result out of range raises a run-time error instead of wrapping or becoming
 * infinite. The tables pair a value or a step with its result, and error 0 means that none is
 * raised. The last test chains the functions to show that the moment of storing changes the
 * answer.
 */
#include "shared/working_arithmetic.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <functional>
#include <string>

#include "shared/runtime_errors.h"
#include "support/error_of.h"

namespace tally {
namespace {

using testing::error_of;

// Shared by the 16-bit and 32-bit tables, so expected is an int wide enough for both.
struct RoundRow {
  const char* what;
  Working value;
  int expected;  // ignored when `error` is set
  int error;
};

TEST(NumberRounding, SixteenBitRows) {
  // The range is checked after rounding, which makes the limits uneven: 32767.5 ties to the even
  // 32768 and overflows, while -32768.5 ties to the even -32768 and fits.
  const RoundRow rows[] = {
      {"0.5", 0.5L, 0, 0},
      {"-0.5", -0.5L, 0, 0},
      {"1.5", 1.5L, 2, 0},
      {"2.4", 2.4L, 2, 0},
      {"2.5", 2.5L, 2, 0},
      {"2.6", 2.6L, 3, 0},
      {"3.5", 3.5L, 4, 0},
      {"-1.5", -1.5L, -2, 0},
      {"-2.5", -2.5L, -2, 0},
      {"19.5", 19.5L, 20, 0},
      {"20.5", 20.5L, 20, 0},
      {"32767.4", 32767.4L, 32767, 0},
      {"32767.5", 32767.5L, 0, error::overflow},
      {"-32768.5", -32768.5L, -32768, 0},
      {"-32768.6", -32768.6L, 0, error::overflow},
      {"40000", 40000.0L, 0, error::overflow},
      // Just below a half: a 32-bit store first would have made it 32767.5 and an overflow.
      {"working value, not narrowed", 32767.4999L, 32767, 0},
      {"NaN", NAN, 0, error::overflow},
  };
  for (const RoundRow& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.error != 0) {
      EXPECT_EQ(error_of([&] { round_to_int16(row.value); }), row.error);
    } else {
      EXPECT_EQ(round_to_int16(row.value), row.expected);
    }
  }
}

TEST(NumberRounding, ThirtyTwoBitRange) {
  // The smallest value is written as -2147483647 - 1 because 2147483648 does not fit an int, and
  // the minus sign is applied only after the literal has its type.
  const RoundRow rows[] = {
      {"2.5", 2.5L, 2, 0},
      {"above 16 bits", 40000.0L, 40000, 0},
      {"largest", 2147483647.4L, 2147483647, 0},
      {"half above largest", 2147483647.5L, 0, error::overflow},
      {"half below smallest", -2147483648.5L, -2147483647 - 1, 0},
      {"below smallest", -2147483649.0L, 0, error::overflow},
      {"infinity", INFINITY, 0, error::overflow},
  };
  for (const RoundRow& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.error != 0) {
      EXPECT_EQ(error_of([&] { round_to_int32(row.value); }), row.error);
    } else {
      EXPECT_EQ(round_to_int32(row.value), row.expected);
    }
  }
}

TEST(WorkingArithmetic, FloatingPointConditions) {
  struct Row {
    const char* what;
    std::function<void()> step;
    int error;
  };
  // Zero over zero is reported as overflow, and only a nonzero dividend gives division_by_zero. In
  // the last row the quotient 1e-50 is too small for a float and is stored without an error.
  const Row rows[] = {
      {"0 / 0 is an invalid operation", [] { checked_divide(0, 0); }, error::overflow},
      {"5 / 0", [] { checked_divide(5, 0); }, error::division_by_zero},
      {"-5 / 0", [] { checked_divide(-5, 0); }, error::division_by_zero},
      {"quotient beyond the extended range", [] { checked_divide(LDBL_MAX, 0.5L); },
       error::overflow},
      {"sum beyond the extended range", [] { checked_add(LDBL_MAX, LDBL_MAX); }, error::overflow},
      {"store beyond the 32-bit range", [] { store(1e39L); }, error::overflow},
      {"store of a value that rounds to infinity", [] { store(-3.4028236e38L); }, error::overflow},
      // Halfway between the largest value and 2^128 goes to the even one, which is 2^128.
      {"store of halfway above the largest",
       [] { store(3.40282356779733661637539395458142568448e38L); }, error::overflow},
      {"store of NaN", [] { store(NAN); }, error::overflow},
      {"store of the largest value", [] { store(FLT_MAX); }, 0},
      {"underflow is no error", [] { store(checked_divide(1e-40L, 1e10L)); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(error_of(row.step), row.error);
  }
}

TEST(WorkingArithmetic, StoreRoundsToNearestTiesToEven) {
  struct Row {
    const char* what;
    Working value;
    float stored;
  };
  // Above 2^24 neighbouring floats lie 2 apart, so odd whole numbers are exact ties. 16777217 goes
  // to 16777216 and 16777219 to 16777220, the neighbours with an even significand.
  const Row rows[] = {
      {"halfway above 2^24 goes down to even", 16777217.0L, 16777216.0f},
      {"halfway above 2^24 + 2 goes up to even", 16777219.0L, 16777220.0f},
      {"just above halfway goes up", 16777217.0L + 1.0L / 1024, 16777218.0f},
      {"just below halfway above the largest", 3.4028235e38L, FLT_MAX},
      {"underflow to zero", 1e-50L, 0.0f},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(store(row.value), row.stored);
  }
}

TEST(WorkingArithmetic, SumsKeepExtendedPrecisionUntilStored) {
  // 2^24 + 1 is no 32-bit value, but the working sum holds it exactly.
  const Working sum = checked_add(16777216.0f, 1.0f);
  EXPECT_EQ(sum, 16777217.0L);
  EXPECT_EQ(checked_add(sum, 1.0f), 16777218.0L);
  // Storing the first sum turns 16777217 into 16777216; adding 1 gives 16777217 again, and the
  // second store drops it once more.
  EXPECT_EQ(store(checked_add(store(sum), 1.0f)), 16777216.0f);  // stored in between: both lost
  // 29360138 / 8388611 lies 0.5 / 8388611 below 3.5: the working quotient rounds to 3, while
  // the same quotient stored as a 32-bit value first would be 3.5 and round to 4.
  const Working quotient = checked_divide(29360138.0f, 8388611.0f);
  EXPECT_EQ(round_to_int16(quotient), 3);
  // Floats near 3.5 are about 2.4e-7 apart and the quotient is only about 6e-8 below it, so the
  // store lands on 3.5, which then ties to the even 4.
  EXPECT_EQ(round_to_int16(store(quotient)), 4);
}

}  // namespace
}  // namespace tally
