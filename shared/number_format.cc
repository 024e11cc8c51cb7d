// The text form and the print form of a stored number.
//
// The digits come from the exact value of the 32-bit float, m * 2^q with a 24-bit whole m, taken
// with integer arithmetic only: the first eight significant digits are floor(m * 2^q * 10^t) for
// the right t, which is a product of whole numbers followed by a shift or a whole division, so
// nothing is ever rounded on the way. Floating-point formatting of the C library is not used: it
// would round once more, and the rule here (the first dropped digit decides, halves away from
// zero) is not the rule of printf.

#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "shared/number_format.h"
#include "shared/runtime_errors.h"
#include "shared/uint128.h"

namespace tally {
namespace {

using u128 = uint128;
using u64 = std::uint64_t;

constexpr u64 kTenPow7 = 10'000'000;
constexpr u64 kTenPow8 = 100'000'000;

// 5^k for k = 0 to 52. 5^52 < 2^121, so every entry is exact in 128 bits. 52 is the largest
// scale a float needs: the smallest denormal, 1.4E-45, has its first digit at 10^-45.
constexpr std::array<u128, 53> kPowersOfFive = [] {
  std::array<u128, 53> table{};
  u128 power = 1;
  for (auto& entry : table) {
    entry = power;
    power *= 5;
  }
  return table;
}();

// floor(b * log10(2)) for -149 <= b <= 127, the whole binary exponent range of a float.
// 78913 / 2^18 is log10(2) to 7 digits, close enough that the floor is the true one here.
constexpr int floor_log10_pow2(int b) {
  return (b * 78913) >> 18;
}

// floor(m * 5^t / 2^shift) where the product m * 5^t may need up to 145 bits. The caller knows
// the result is below 10^9, so it fits the 64 bits returned, and the shift is at most 104 (the
// smallest normal exponent with its first digit at 10^-38).
u64 shifted_product(std::uint32_t m, u128 power, int shift) {
  const u128 low = static_cast<u128>(m) * static_cast<u64>(power);
  const u128 high = static_cast<u128>(m) * static_cast<u64>(power >> 64);
  const u128 middle = (low >> 64) + static_cast<u64>(high);
  const u64 word0 = static_cast<u64>(low);
  const u64 word1 = static_cast<u64>(middle);
  const u64 word2 = static_cast<u64>(high >> 64) + static_cast<u64>(middle >> 64);
  if (shift >= 64)
    return static_cast<u64>(((static_cast<u128>(word2) << 64) | word1) >> (shift - 64));
  return static_cast<u64>(((static_cast<u128>(word1) << 64) | word0) >> shift);
}

// The exact value m * 2^q (m > 0) as D * 10^e with at most 7 digits in D: the first eight
// significant digits, then the eighth decides.
struct Decimal {
  u64 digits;    // D, without trailing zeros
  int exponent;  // e
};

Decimal seven_digits(std::uint32_t m, int q) {
  // x lies in [2^b, 2^(b+1)), so its first digit stands at 10^e10 or 10^(e10 + 1).
  const int b = static_cast<int>(std::bit_width(m)) - 1 + q;
  int lead = floor_log10_pow2(b);
  const int t = 7 - lead;  // first eight digits = floor(x * 10^t)
  u64 first_eight;
  if (t >= 0) {
    // x * 10^t = m * 5^t * 2^(q + t)
    const int shift = q + t;
    if (shift >= 0) {
      first_eight = static_cast<u64>((static_cast<u128>(m) * kPowersOfFive[t]) << shift);
    } else {
      first_eight = shifted_product(m, kPowersOfFive[t], -shift);
    }
  } else {
    // x is a whole number of up to 128 bits (q >= 0 here); floor(x / 10^s) taken as
    // floor(floor(x / 2^s) / 5^s), which is the same whole number.
    const int s = -t;
    first_eight = static_cast<u64>(((static_cast<u128>(m) << q) >> s) / kPowersOfFive[s]);
  }
  if (first_eight >= kTenPow8) {
    first_eight /= 10;  // floor of a floor: still the exact first eight digits
    ++lead;
  }
  u64 kept = first_eight / 10;
  if (first_eight % 10 >= 5) ++kept;
  if (kept == kTenPow7) {  // carried out of 9999999: the single digit 1, one place higher
    kept = kTenPow7 / 10;
    ++lead;
  }
  Decimal result{kept, lead - 6};
  while (result.digits % 10 == 0) {
    result.digits /= 10;
    ++result.exponent;
  }
  return result;
}

// Writes the text form of `value` into `out` (at least 16 bytes) and gives its length.
std::size_t write_text_form(float value, char* out) {
  const auto bits = std::bit_cast<std::uint32_t>(value);
  const std::uint32_t biased = (bits >> 23) & 0xFF;
  const std::uint32_t fraction = bits & 0x7FFFFF;
  // An infinity or a NaN can only come from an overflowing calculation: error::overflow.
  if (biased == 0xFF) raise_runtime_error(error::overflow);
  char* p = out;
  *p++ = (bits >> 31) != 0 && (biased | fraction) != 0 ? '-' : ' ';
  if ((biased | fraction) == 0) {
    *p++ = '0';
    return static_cast<std::size_t>(p - out);
  }
  const std::uint32_t m = biased == 0 ? fraction : fraction | 0x800000;
  const int q = biased == 0 ? -149 : static_cast<int>(biased) - 150;
  const Decimal decimal = seven_digits(m, q);

  char digits[8] = {};  // filled below; g++ for 32-bit Windows cannot see that
  int n = 0;
  for (u64 rest = decimal.digits; rest != 0; rest /= 10)
    digits[n++] = static_cast<char>('0' + rest % 10);
  for (int i = 0; i < n / 2; ++i) std::swap(digits[i], digits[n - 1 - i]);

  const int e = decimal.exponent;
  if (e >= -7 && e + n <= 7) {
    const int before_point = e + n;
    if (before_point >= n) {
      std::memcpy(p, digits, static_cast<std::size_t>(n));
      p += n;
      for (int i = n; i < before_point; ++i) *p++ = '0';
    } else if (before_point > 0) {
      std::memcpy(p, digits, static_cast<std::size_t>(before_point));
      p += before_point;
      *p++ = '.';
      std::memcpy(p, digits + before_point, static_cast<std::size_t>(n - before_point));
      p += n - before_point;
    } else {
      *p++ = '.';
      for (int i = before_point; i < 0; ++i) *p++ = '0';
      std::memcpy(p, digits, static_cast<std::size_t>(n));
      p += n;
    }
  } else {
    *p++ = digits[0];
    if (n > 1) {
      *p++ = '.';
      std::memcpy(p, digits + 1, static_cast<std::size_t>(n - 1));
      p += n - 1;
    }
    const int power = e + n - 1;
    *p++ = 'E';
    *p++ = power < 0 ? '-' : '+';
    const int magnitude = power < 0 ? -power : power;  // at most 45
    *p++ = static_cast<char>('0' + magnitude / 10);
    *p++ = static_cast<char>('0' + magnitude % 10);
  }
  return static_cast<std::size_t>(p - out);
}

}  // namespace

std::string format_number(float value) {
  char text[16];
  return std::string(text, write_text_form(value, text));
}

std::string print_form(float value) {
  char text[17];
  const std::size_t length = write_text_form(value, text);
  text[length] = ' ';
  return std::string(text, length + 1);
}

}  // namespace tally
