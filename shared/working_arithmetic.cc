// The working arithmetic: extended precision while calculating, 32-bit floats when stored, and
// the floating-point conditions that stop a program. Checking here, on every operation the
// programs use, takes the place of enabled floating-point exceptions: the same conditions give
// the same errors without touching the floating-point environment.

#include <cmath>

#include "shared/numbers.h"
#include "shared/runtime_errors.h"

namespace tally {

float store(Working value) {
  // Invalid operation first: a NaN can only be the result of one.
  if (std::isnan(value)) raise_runtime_error(error::overflow);
  // The conversion rounds to nearest, ties to even; a value at or beyond the point where that
  // rounding gives infinity overflows the 32-bit format.
  const float stored = static_cast<float>(value);
  if (std::isinf(stored)) raise_runtime_error(error::overflow);
  return stored;
}

Working divide(Working a, Working b) {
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

Working add(Working a, Working b) {
  const Working sum = a + b;
  // Covers both the invalid infinity - infinity (a NaN) and a sum beyond the extended range.
  if (std::isnan(sum) || std::isinf(sum)) raise_runtime_error(error::overflow);
  return sum;
}

}  // namespace tally
