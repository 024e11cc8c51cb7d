#pragma once
/// The working arithmetic: values calculated at extended precision and stored as 32-bit floats,
/// with the floating-point conditions that stop a program checked on every operation the
/// programs use. Checking here takes the place of enabled floating-point exceptions: the same
/// conditions give the same errors without touching the floating-point environment.
///
/// store, checked_add, rounded_to_float, add_rounded, add_stored and checked_divide are inline:
/// they sit in the scan's inner loop.

#include <cfloat>
#include <cmath>
#include <cstdint>

#include "shared/runtime_errors.h"

namespace tally {

/// A value as it comes out of a calculation: extended precision (64-bit significand).
using Working = long double;

/// Narrows a working value to a stored 32-bit float (nearest, ties to even); a value beyond the
/// 32-bit range (or a NaN) raises error::overflow; a value too small becomes a denormal or 0.
inline float store(Working value) {
  // Invalid operation first: a NaN can only be the result of one.
  if (std::isnan(value)) raise_runtime_error(error::overflow);
  // The conversion rounds to nearest, ties to even; a value at or beyond the point where that
  // rounding gives infinity overflows the 32-bit format.
  const float stored = static_cast<float>(value);
  if (std::isinf(stored)) raise_runtime_error(error::overflow);
  return stored;
}

/// a / b at extended precision: 0 / 0 raises error::overflow, x / 0 error::division_by_zero;
/// a NaN operand or a quotient beyond the extended range raises error::overflow.
inline Working checked_divide(Working a, Working b) {
  if (std::isnan(a) || std::isnan(b)) raise_runtime_error(error::overflow);
  if (b == 0) {
    // 0 / 0 is an invalid operation, which counts before the division by zero.
    raise_runtime_error(a == 0 ? error::overflow : error::division_by_zero);
  }
  const Working quotient = a / b;
  // Infinity / infinity (a NaN) or a quotient beyond the extended range.
  if (!std::isfinite(quotient)) raise_runtime_error(error::overflow);
  return quotient;
}

/// a + b at extended precision, for sums held as 32-bit floats; an infinite or NaN result
/// raises error::overflow.
inline Working checked_add(Working a, Working b) {
  const Working sum = a + b;
  // Covers both the invalid infinity - infinity (a NaN) and a sum beyond the extended range.
  if (std::isnan(sum) || std::isinf(sum)) raise_runtime_error(error::overflow);
  return sum;
}

/// `value` rounded to a 32-bit float (nearest, ties to even), without any check. Where floats are
/// calculated in a wider format (an x87, whose registers hold 80 bits), a conversion in a
/// register need not round; a store to memory always does, so it is forced there.
inline float rounded_to_float(Working value) {
#if FLT_EVAL_METHOD == 0
  return static_cast<float>(value);
#else
  const volatile float rounded = static_cast<float>(value);
  return rounded;
#endif
}

/// The sum of two 32-bit floats formed at extended precision and stored, without the overflow
/// check: the same number as store(checked_add(sum, value)) wherever that returns, and infinity
/// where it raises error::overflow. Rounding first to the 64-bit significand and then to 32 bits
/// never changes a sum of two floats (64 >= 2 x 24 + 2), and both roundings overflow together.
/// Where floats are calculated as floats the sum is therefore formed directly, without the
/// extended format; elsewhere (an x87 without excess-precision rounding) through it.
inline float add_rounded(float sum, float value) {
#if FLT_EVAL_METHOD == 0
  return sum + value;
#else
  return rounded_to_float(static_cast<Working>(sum) + value);
#endif
}

/// store(checked_add(sum, value)) for two 32-bit floats: add_rounded with the overflow check
/// (an operand that is not finite gives a result that is not finite, as it overflows there).
inline float add_stored(float sum, float value) {
  const float result = add_rounded(sum, value);
  if (!std::isfinite(result)) raise_runtime_error(error::overflow);
  return result;
}

/// Nearest integer, halves to even, range checked on the rounded result: outside -32768 to 32767,
/// or a NaN, raises error::overflow. Independent of the floating-point rounding mode.
std::int16_t round_to_int16(Working value);

/// As round_to_int16, for the range -2147483648 to 2147483647.
std::int32_t round_to_int32(Working value);

}  // namespace tally
