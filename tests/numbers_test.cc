/*
 * Checks the stations a number passes through: `parse_number` reads it from text, `add` and
 * `divide` calculate in the extended type Working, `store` narrows to 32 bits, the rounding
 * functions give integers, and `format_number` writes text. Most tests walk a table of rows and
 * compare exactly; where a step must fail, `error_of` turns the raised error into a number to
 * compare. The last test chains the steps and shows why their order matters, since storing too
 * early changes the result.
 */
#include "shared/numbers.h"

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

struct FormRow {
  const char* what;
  float value;
  // The sign position comes first, then at most seven significant digits. 12345678 has eight, so
  // it is rounded to 1.234568 and needs the exponent form, " 1.234568E+07"; a zero before the
  // point is left out, as in " .5".
  const char* text_form;
  const char* print_form;
};

// Each value is the 32-bit number nearest to the decimal named in `what`.
const FormRow kFormRows[] = {
    {"0", 0.0f, " 0", " 0 "},
    {"negative zero", -0.0f, " 0", " 0 "},
    {"5", 5.0f, " 5", " 5 "},
    {"25", 25.0f, " 25", " 25 "},
    {"-3", -3.0f, "-3", "-3 "},
    {"2.5", 2.5f, " 2.5", " 2.5 "},
    {"10 / 3", 10.0f / 3.0f, " 3.333333", " 3.333333 "},
    {"2 / 3", 2.0f / 3.0f, " .6666667", " .6666667 "},
    {"0.5", 0.5f, " .5", " .5 "},
    {"-0.5", -0.5f, "-.5", "-.5 "},
    {"0.1", 0.1f, " .1", " .1 "},
    {"12.34567", 12.34567f, " 12.34567", " 12.34567 "},
    {"123.456789", 123.456789f, " 123.4568", " 123.4568 "},
    {"1.0000001", 1.0000001f, " 1", " 1 "},
    {"1234567", 1234567.0f, " 1234567", " 1234567 "},
    {"1234567.5", 1234567.5f, " 1234568", " 1234568 "},
    {"9999999", 9999999.0f, " 9999999", " 9999999 "},
    {"10000000", 10000000.0f, " 1E+07", " 1E+07 "},
    {"12345678", 12345678.0f, " 1.234568E+07", " 1.234568E+07 "},
    {"0.001", 0.001f, " .001", " .001 "},
    {"0.0001", 0.0001f, " .0001", " .0001 "},
    {"0.0000001", 0.0000001f, " .0000001", " .0000001 "},
    {"0.00000012", 0.00000012f, " 1.2E-07", " 1.2E-07 "},
    {"0.0012345", 0.0012345f, " .0012345", " .0012345 "},
    {"0.00012345", 0.00012345f, " 1.2345E-04", " 1.2345E-04 "},
    {"0.001234567", 0.001234567f, " 1.234567E-03", " 1.234567E-03 "},
    {"0.00000001", 0.00000001f, " 1E-08", " 1E-08 "},
    {"largest 32-bit value", FLT_MAX, " 3.402823E+38", " 3.402823E+38 "},
};

TEST(NumberText, TextAndPrintFormOfEveryRow) {
  for (const FormRow& row : kFormRows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(format_number(row.value), row.text_form);
    EXPECT_EQ(print_form(row.value), row.print_form);
  }
}

TEST(NumberText, NegativeValueHasMinusInTheSignPosition) {
  for (const FormRow& row : kFormRows) {
    // Negative zero is also caught by the comparison with 0, and it must be, because its text has
    // no minus. The sign bit then drops rows such as -3, whose negation would be positive.
    if (row.value == 0 || std::signbit(row.value)) continue;
    SCOPED_TRACE(row.what);
    const std::string positive = row.text_form;
    // Only the sign position may change: " 1E+07" must become "-1E+07", with the digits and the
    // exponent sign untouched.
    EXPECT_EQ(format_number(-row.value), "-" + positive.substr(1));
  }
}

TEST(NumberText, FormSwitchesOnDigitsNotOnMagnitude) {
  // What counts is the number of places left after rounding to seven digits. The float nearest to
  // 0.00001 is not exact, yet it rounds to a single digit and stays plain, while 0.00000015 needs
  // eight places and becomes 1.5E-07.
  const FormRow rows[] = {
      {"seven digits after the point", 0.1234567f, " .1234567", " .1234567 "},
      {"eight places after the point", 0.01234567f, " 1.234567E-02", " 1.234567E-02 "},
      {"seven zeros after the point then more", 0.00000015f, " 1.5E-07", " 1.5E-07 "},
      {"seven places before the point", 9999998.0f, " 9999998", " 9999998 "},
      {"eighth digit rounds up", 999999.875f, " 999999.9", " 999999.9 "},
      {"carry through seven nines", 0.00001f, " .00001", " .00001 "},
      {"carry with a dropped nine", 0.000001f, " .000001", " .000001 "},
      {"carry into the exponent form", 1e38f, " 1E+38", " 1E+38 "},
      {"whole number of eight digits", 20000000.0f, " 2E+07", " 2E+07 "},
      {"smallest denormal", 1.401298464e-45f, " 1.401298E-45", " 1.401298E-45 "},
      {"smallest normal", FLT_MIN, " 1.175494E-38", " 1.175494E-38 "},
  };
  for (const FormRow& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(format_number(row.value), row.text_form);
  }
}

TEST(NumberText, InfinityAndNanAreOverflow) {
  // There is no text such as "inf" to fall back on: formatting must raise the error for both signs
  // of infinity and for NaN.
  EXPECT_EQ(error_of([] { format_number(INFINITY); }), error::overflow);
  EXPECT_EQ(error_of([] { format_number(-INFINITY); }), error::overflow);
  EXPECT_EQ(error_of([] { format_number(NAN); }), error::overflow);
}

struct RoundRow {
  const char* what;
  Working value;
  int expected;  // ignored when `error` is set
  // 0 for a row that yields a value, otherwise the number of the error the call must raise.
  int error;
};

// Halves go to the even neighbour, and the range is checked after rounding. That makes the limits
// uneven: 32767.5 goes to 32768 and overflows, while -32768.5 goes to -32768 and still fits.
TEST(NumberRounding, SixteenBitRows) {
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
  // The same rounding at the wider limits: 2147483647.5 goes to the even 2147483648, one too many,
  // and -2147483648.5 to the smallest value. That value is written as -2147483647 - 1 because
  // 2147483648 is no int literal.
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

struct ParseRow {
  const char* what;
  // Holds its own length, so the row with an embedded NUL keeps the 3 behind it and can show that
  // reading ends at the NUL.
  std::string text;
  double expected;
};

// Blanks, tabs, CR and LF are skipped even between digits, so "1 2" is 12. Any other character
// that does not fit ends the number: "07-15" gives 7, and in "4E+x" the unfinished exponent is
// dropped, leaving 4.
TEST(NumberReading, EveryRule) {
  const ParseRow rows[] = {
      {"7", "7", 7},
      {"07", "07", 7},
      {"leading blank", " 7", 7},
      {"plus", "+4", 4},
      {"minus", "-3", -3},
      {"2.5", "2.5", 2.5},
      {"leading point", ".5", 0.5},
      {"second point ends", "1.2.3", 1.2},
      {"exponent", "1E2", 100},
      {"blank between digits", "1 2", 12},
      {"letter ends", "3x", 3},
      {"empty", "", 0},
      {"letters", "abc", 0},
      {"letter first", "x7", 0},
      {"date piece", "07-15", 7},
      {"only blanks", "   ", 0},
      {"tab CR LF anywhere", "\t-\r1\n5", -15},
      {"blanks around the exponent", "2 e - 1", 0.2},
      {"lower-case e", "1e3", 1000},
      {"D exponent", "25D-1", 2.5},
      {"lower-case d", "3d2", 300},
      {"exponent without digits", "4E", 4},
      {"exponent sign without digits", "4E+x", 4},
      {"point in the exponent ends", "1E2.5", 100},
      {"point before exponent", "5.E1", 50},
      {"NUL ends the text",
       std::string("12\0"
                   "3",
                   4),
       12},
      {"sign alone", "-", 0},
      {"second sign ends", "+-3", 0},
      {"leading zeros not significant", "0.000000000000000000001", 1e-21},
      {"too small reads as 0", "1E-400", 0},
      {"zero with a huge exponent", "0E999", 0},
      {"largest 64-bit value", "1.7976931348623157E308", DBL_MAX},
      // Eighteen significant digits give exactly the halfway point between two 64-bit values,
      // which goes to the even one; the 19th digit would have tipped it upwards.
      {"19th digit counts as zero", "9007199254740993.001", 9007199254740992.0},
      {"digits past the 18th before the point", "1000000000000000000009", 1e21},
  };
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(row.what);
    // The comparison is exact, so "2 e - 1" must give the very 64-bit number that the compiler
    // makes of 0.2. Zero and negative zero compare equal, so the row "-" does not tell them apart.
    EXPECT_EQ(parse_number(row.text), row.expected);
  }
}

TEST(NumberReading, BeyondTheSixtyFourBitRangeIsOverflow) {
  // "1.8E308" lies just above the largest 64-bit value, about 1.7977E308. Overflow is an error,
  // whereas the table above expects "1E-400" to read quietly as 0.
  for (const char* text : {"1.8E308", "-1E309", "1D400", "99999999999999999999E300"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(error_of([&] { parse_number(text); }), error::overflow);
  }
}

struct TextRow {
  const char* what;
  // Filled by calling the function under test inside the table, so an error raised there would end
  // the test before the loop starts.
  std::string result;
  const char* expected;
};

// Trimming removes leading blanks but stops at a tab. A count greater than the length gives the
// whole text, and the decimal point counts as a character: the left 3 of "12.34567" are "12.".
TEST(TextOperations, EveryRow) {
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

// A count of 0 gives an empty text, so -1 is the first value that must be refused.
TEST(TextOperations, NegativeCountIsIllegalFunctionCall) {
  EXPECT_EQ(error_of([] { left_text("abc", -1); }), error::illegal_function_call);
  EXPECT_EQ(error_of([] { right_text("abc", -1); }), error::illegal_function_call);
}

TEST(WorkingArithmetic, FloatingPointConditions) {
  struct Row {
    const char* what;
    // A callable, because the rows mix `divide`, `add`, `store` and a nested call, and each must
    // run inside `error_of` to have its error caught.
    std::function<void()> step;
    int error;
  };
  // A zero divisor gives two different errors: 0 / 0 is overflow, any other dividend here is
  // division by zero, whatever its sign. The last row stores 1e-50, below the smallest 32-bit
  // denormal of about 1.4e-45, and must pass without an error.
  const Row rows[] = {
      {"0 / 0 is an invalid operation", [] { divide(0, 0); }, error::overflow},
      {"5 / 0", [] { divide(5, 0); }, error::division_by_zero},
      {"-5 / 0", [] { divide(-5, 0); }, error::division_by_zero},
      {"quotient beyond the extended range", [] { divide(LDBL_MAX, 0.5L); }, error::overflow},
      {"sum beyond the extended range", [] { add(LDBL_MAX, LDBL_MAX); }, error::overflow},
      {"store beyond the 32-bit range", [] { store(1e39L); }, error::overflow},
      {"store of a value that rounds to infinity", [] { store(-3.4028236e38L); }, error::overflow},
      // Halfway between the largest value and 2^128 goes to the even one, which is 2^128.
      {"store of halfway above the largest",
       [] { store(3.40282356779733661637539395458142568448e38L); }, error::overflow},
      {"store of NaN", [] { store(NAN); }, error::overflow},
      {"store of the largest value", [] { store(FLT_MAX); }, 0},
      {"underflow is no error", [] { store(divide(1e-40L, 1e10L)); }, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(error_of(row.step), row.error);
  }
}

// Between 2^24 and 2^25 neighbouring 32-bit values lie 2 apart, so each odd whole number is a tie.
// 16777217 goes down to 16777216 and 16777219 up to 16777220, because those have the even
// significands.
TEST(WorkingArithmetic, StoreRoundsToNearestTiesToEven) {
  struct Row {
    const char* what;
    Working value;
    float stored;
  };
  // 3.4028235e38 is slightly above FLT_MAX but below the halfway point to 2^128, so it comes back
  // down to FLT_MAX instead of overflowing.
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
  const Working sum = add(16777216.0f, 1.0f);
  EXPECT_EQ(sum, 16777217.0L);
  // The second 1 brings the sum to 16777218, which is a 32-bit value again, so a single store at
  // this point would lose nothing.
  EXPECT_EQ(add(sum, 1.0f), 16777218.0L);
  EXPECT_EQ(store(add(store(sum), 1.0f)), 16777216.0f);  // stored in between: both lost
  // 29360138 / 8388611 lies 0.5 / 8388611 below 3.5: the working quotient rounds to 3, while
  // the same quotient stored as a 32-bit value first would be 3.5 and round to 4.
  const Working quotient = divide(29360138.0f, 8388611.0f);
  EXPECT_EQ(round_to_int16(quotient), 3);
  // Near 3.5 the 32-bit values lie about 2.4e-7 apart, and the quotient is only about 6e-8 below
  // it, so `store` yields exactly 3.5. That is a tie, which goes to the even 4.
  EXPECT_EQ(round_to_int16(store(quotient)), 4);
}

}  // namespace
}  // namespace tally
