#pragma once
/// The two text forms of a stored number.

#include <string>

namespace tally {

/// Text form: a sign position (blank or "-") and up to 7 significant digits, no "0" before a
/// leading point, exponent form when the plain form would need more than 7 digits on either side.
/// The digits are those of the exact value, rounded on the first dropped digit (halves away from
/// zero). An infinity or a NaN (only ever the result of an overflow) raises error::overflow.
std::string format_number(float value);

/// Print form: the text form followed by one blank; fails as format_number does.
std::string print_form(float value);

}  // namespace tally
