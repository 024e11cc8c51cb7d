// Rounding of working values to 16-bit and 32-bit integers; the rest of the working arithmetic
// is inline in its header.

#include "shared/working_arithmetic.h"

#include <cmath>
#include <cstdint>

namespace tally {
namespace {

// Nearest whole number, an exact half going to the even neighbour. Done by hand rather than with
// nearbyint so that the result never depends on the floating-point rounding mode of the moment.
// value - floor(value) and whole / 2 are exact; a whole number is odd when not 2 floor(whole / 2).
Working round_half_even(Working value) {
  Working whole = std::floor(value);
  const Working fraction = value - whole;
  if (fraction > 0.5L || (fraction == 0.5L && 2 * std::floor(whole / 2) != whole)) whole += 1;
  return whole;
}

// The range is checked on the rounded result; a NaN fails both comparisons and so overflows, as
// an invalid conversion does.
Working rounded_within(Working value, Working lowest, Working highest) {
  if (std::isnan(value)) raise_runtime_error(error::overflow);
  const Working whole = round_half_even(value);
  if (!(whole >= lowest && whole <= highest)) raise_runtime_error(error::overflow);
  return whole;
}

}  // namespace

std::int16_t round_to_int16(Working value) {
  return static_cast<std::int16_t>(rounded_within(value, -32768.0L, 32767.0L));
}

std::int32_t round_to_int32(Working value) {
  return static_cast<std::int32_t>(rounded_within(value, -2147483648.0L, 2147483647.0L));
}

}  // namespace tally
