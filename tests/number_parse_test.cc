/*
 * Feeds texts to `parse_number` and compares the 64-bit results exactly, so a value one rounding
 * step off fails. Reading stops at the first character that does not fit and keeps the number
 * gathered so far, so malformed text is no error. A value too large for 64 bits is the one case
 * here that must raise an error.
 */
#include "shared/number_parse.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shared/runtime_errors.h"
#include "support/error_of.h"

namespace tally {
namespace {

using testing::error_of;

struct ParseRow {
  const char* what;
  // A std::string rather than a C string, because the row with the NUL must carry its full length
  // of 4: '1', '2', NUL, '3'. Its literal is split after \0 since the octal escape would otherwise
  // take in the 3.
  std::string text;
  double expected;
};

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
      {"fifteen-digit whole number", "-123456789012345", -123456789012345.0},
      {"sixteen-digit whole number rounds to even", "9007199254740993", 9007199254740992.0},
  };
  for (const ParseRow& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(parse_number(row.text), row.expected);
  }
}

TEST(NumberReading, BeyondTheSixtyFourBitRangeIsOverflow) {
  // Digits and exponent count together: in the last text E300 alone would fit, but the many digits
  // before it push the value past the limit of about 1.8E308.
  for (const char* text : {"1.8E308", "-1E309", "1D400", "99999999999999999999E300"}) {
    SCOPED_TRACE(text);
    EXPECT_EQ(error_of([&] { parse_number(text); }), error::overflow);
  }
}

}  // namespace
}  // namespace tally
