/*
 * Checks how a 32-bit number turns into text: `format_number` gives the text form and `print_form`
 * the same characters with one blank after them. Tables pair a value with its expected strings,
 * and loops compare them, with SCOPED_TRACE naming the row in a failure. The shared table also
 * serves the sign test, which derives its expected strings from the positive rows. The infinities
 * and NaN have no text and must raise overflow.
 */
#include "shared/number_format.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "shared/runtime_errors.h"
#include "support/error_of.h"

namespace tally {
namespace {

using testing::error_of;

struct FormRow {
  const char* what;
  float value;
  // The first character is the sign position, a blank or a minus, and at most seven significant
  // digits follow: 1.0000001 rounds to 1.000000 and, with its trailing zeros dropped, reads " 1".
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
    // Both zeros compare equal to 0 and read " 0" without a minus, so negating them would break
    // the expectation below. Negative rows already hold their minus.
    if (row.value == 0 || std::signbit(row.value)) continue;
    SCOPED_TRACE(row.what);
    const std::string positive = row.text_form;
    // " 2.5" loses its sign blank and becomes "-2.5", so the length stays the same.
    EXPECT_EQ(format_number(-row.value), "-" + positive.substr(1));
  }
}

// The plain form holds while the rounded digits fit in seven places: 0.0000001 stays plain, but
// 0.01234567 needs eight places after the point and turns into 1.234567E-02, though it is far
// larger.
TEST(NumberText, FormSwitchesOnDigitsNotOnMagnitude) {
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
  EXPECT_EQ(error_of([] { format_number(INFINITY); }), error::overflow);
  EXPECT_EQ(error_of([] { format_number(-INFINITY); }), error::overflow);
  EXPECT_EQ(error_of([] { format_number(NAN); }), error::overflow);
}

}  // namespace
}  // namespace tally
