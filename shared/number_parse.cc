// Reading a number from the start of a text.

#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <string_view>

#include "shared/number_parse.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

constexpr int kSignificantDigits = 18;

// Beyond these decimal exponents of the first digit nothing can be decided any more by the
// digits: above, every value overflows the 64-bit format; below, every value reads as 0.
constexpr long long kLargestLead = 309;
constexpr long long kSmallestLead = -330;

// Hands out the characters of the text with blanks, tabs, CR and LF left out; a NUL byte ends
// the text as its end does.
class Reader {
 public:
  explicit Reader(std::string_view text) : text_(text) {}

  char peek() {
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c != ' ' && c != '\t' && c != '\n' && c != '\r') return c;
      ++position_;
    }
    return '\0';
  }
  void skip() { ++position_; }

 private:
  std::string_view text_;
  std::size_t position_ = 0;
};

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

}  // namespace

double parse_number(std::string_view text) {
  Reader reader(text);
  bool negative = false;
  if (char c = reader.peek(); c == '+' || c == '-') {
    negative = c == '-';
    reader.skip();
  }

  // The number is read as a whole number of at most 18 significant digits times a power of ten.
  char digits[kSignificantDigits + 24];
  int count = 0;
  long long scale = 0;
  bool point = false;
  for (char c = reader.peek();; c = reader.peek()) {
    if (is_digit(c)) {
      if (count == 0 && c == '0') {
        if (point) --scale;  // a leading zero is not significant
      } else if (count < kSignificantDigits) {
        digits[count++] = c;
        if (point) --scale;
      } else if (!point) {
        ++scale;  // a digit past the 18th counts as a zero
      }
    } else if (c == '.' && !point) {
      point = true;
    } else {
      break;
    }
    reader.skip();
  }

  if (char c = reader.peek(); c == 'E' || c == 'e' || c == 'D' || c == 'd') {
    reader.skip();
    bool negative_exponent = false;
    if (c = reader.peek(); c == '+' || c == '-') {
      negative_exponent = c == '-';
      reader.skip();
    }
    long long exponent = 0;
    for (c = reader.peek(); is_digit(c); c = reader.peek()) {
      // Held back from growing without end; far past the limits it no longer matters.
      if (exponent < 1'000'000) exponent = exponent * 10 + (c - '0');
      reader.skip();
    }
    scale += negative_exponent ? -exponent : exponent;
  }

  if (count == 0) return 0.0;  // no digit, or only zeros
  const long long lead = scale + count - 1;
  if (lead > kLargestLead) raise_runtime_error(error::overflow);
  if (lead < kSmallestLead) return 0.0;

  // A whole number of at most 15 digits is exact in 64 bits: its value needs no conversion.
  if (scale == 0 && count <= 15) {
    double whole = 0;
    for (int i = 0; i < count; ++i) whole = whole * 10 + (digits[i] - '0');
    return negative ? -whole : whole;
  }

  // The C library's conversion rounds the decimal digits correctly to nearest; handed only digits
  // and an exponent, it does not depend on the locale.
  char* p = digits + count;
  *p++ = 'e';
  if (scale < 0) *p++ = '-';
  char reversed[8];
  int length = 0;
  for (long long rest = scale < 0 ? -scale : scale; length == 0 || rest != 0; rest /= 10) {
    reversed[length++] = static_cast<char>('0' + rest % 10);
  }
  while (length > 0) *p++ = reversed[--length];
  *p = '\0';
  const int saved_errno = errno;
  const double magnitude = std::strtod(digits, nullptr);
  errno = saved_errno;  // a result in the denormal range is no error here
  if (std::isinf(magnitude)) raise_runtime_error(error::overflow);
  return negative ? -magnitude : magnitude;
}

}  // namespace tally
