// Numbers read from arbitrary text: parse_number either gives a finite value or stops with
// "Overflow"; the value's text form is checked against a text form built here from the exact
// decimal expansion by the rounding and form rules; rounding to integers is checked against the
// nearest-even rounding of the C library; the text operations keep their lengths.

#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fuzz/fuzz_sandbox.h"
#include "shared/number_format.h"
#include "shared/number_parse.h"
#include "shared/runtime_errors.h"
#include "shared/text_functions.h"
#include "shared/working_arithmetic.h"

namespace {

using tally::fuzzing::finding;

// The text form by the rules, written from the exact decimal value of `x`.
std::string expected_text_form(float x) {
  if (x == 0) return " 0";
  std::string text = x < 0 ? "-" : " ";
  // Every float has an exact expansion of at most 112 significant digits; %.150e prints it all.
  char exact[200];
  std::snprintf(exact, sizeof exact, "%.150e", std::fabs(static_cast<double>(x)));
  const std::string_view e(exact);
  std::string digits;  // the significant digits, first non-zero first
  digits += e[0];
  const std::size_t point_end = e.find('e');
  for (std::size_t i = 2; i < point_end; ++i) digits += e[i];
  int exponent10 = std::atoi(exact + point_end + 1);  // of the first digit

  // Keep 7 digits; the first dropped digit alone decides, 5 to 9 rounding the kept ones up.
  std::string kept = digits.substr(0, 7);
  if (digits[7] >= '5') {
    int i = 6;
    while (i >= 0 && kept[i] == '9') kept[i--] = '0';
    if (i < 0) {
      kept = "1000000";
      ++exponent10;
    } else {
      ++kept[i];
    }
  }
  while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
  const int n = static_cast<int>(kept.size());
  const int exp = exponent10 - n + 1;  // the value is kept x 10^exp
  const int p = exp + n;
  if (exp >= -7 && p <= 7) {
    if (p >= n) return text + kept + std::string(p - n, '0');
    if (p > 0) return text + kept.substr(0, p) + "." + kept.substr(p);
    return text + "." + std::string(-p, '0') + kept;
  }
  text += kept[0];
  if (n > 1) text += "." + kept.substr(1);
  const int shown = exp + n - 1;
  char tail[8];
  std::snprintf(tail, sizeof tail, "E%c%02d", shown >= 0 ? '+' : '-', std::abs(shown));
  return text + tail;
}

void expect_overflow(const tally::RuntimeError& failure, const char* step) {
  if (failure.number() != tally::error::overflow) {
    finding(std::string(step) + " raised error " + std::to_string(failure.number()));
  }
}

template <typename Round>
void check_rounding(long double value, long double lowest, long double highest, Round round,
                    const char* name) {
  std::fesetround(FE_TONEAREST);
  const long double nearest = std::nearbyintl(value);
  const bool fits = nearest >= lowest && nearest <= highest;
  try {
    const long double got = static_cast<long double>(round(value));
    if (!fits || got != nearest) finding(std::string(name) + " gave a wrong whole number");
  } catch (const tally::RuntimeError& failure) {
    expect_overflow(failure, name);
    if (fits) finding(std::string(name) + " overflowed on a value in range");
  }
}

void check_text_operations(std::string_view text) {
  const std::string trimmed = tally::trim_leading_blanks(text);
  if (!trimmed.empty() && trimmed.front() == ' ') finding("trim_leading_blanks left a blank");
  if (text.substr(text.size() - trimmed.size()) != trimmed) finding("trim_leading_blanks");
  for (int count : {0, 1, 2, 3, 7, 255}) {
    const std::size_t want = std::min<std::size_t>(static_cast<std::size_t>(count), text.size());
    if (tally::left_text(text, count) != text.substr(0, want)) finding("left_text");
    if (tally::right_text(text, count) != text.substr(text.size() - want)) finding("right_text");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_text_operations(text);

  double value = 0;
  try {
    value = tally::parse_number(text);
  } catch (const tally::RuntimeError& failure) {
    expect_overflow(failure, "parse_number");
    return 0;
  }
  if (!std::isfinite(value)) finding("parse_number gave a value that is not finite");

  check_rounding(value, -32768.0L, 32767.0L, tally::round_to_int16, "round_to_int16");
  check_rounding(value, -2147483648.0L, 2147483647.0L, tally::round_to_int32, "round_to_int32");

  float stored = 0;
  try {
    stored = tally::store(value);
  } catch (const tally::RuntimeError& failure) {
    expect_overflow(failure, "store");
    if (std::isfinite(static_cast<float>(value))) finding("store overflowed on a float value");
    return 0;
  }
  const std::string form = tally::format_number(stored);
  if (form != expected_text_form(stored)) {
    finding("format_number gave \"" + form + "\", the rules give \"" + expected_text_form(stored) +
            "\"");
  }
  if (tally::print_form(stored) != form + " ") finding("print_form is not the text form + blank");

  // The text form reads back as the value it shows, within its 7 digits.
  const double again = tally::parse_number(form);
  if (std::fabs(again - stored) > 6e-7 * std::fabs(static_cast<double>(stored))) {
    finding("the text form \"" + form + "\" does not read back as its value");
  }

  // A quotient of the value by itself and by zero: the floating-point conditions of the table.
  try {
    (void)tally::checked_divide(value, 0);
    finding("a division by zero gave a result");
  } catch (const tally::RuntimeError& failure) {
    const int want = value == 0 ? tally::error::overflow : tally::error::division_by_zero;
    if (failure.number() != want) finding("division by zero raised the wrong error");
  }
  return 0;
}
