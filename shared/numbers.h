#pragma once
/// Numbers: stored as 32-bit floats, calculated at extended precision, turned into text in two
/// forms, rounded to integers and read back from texts.

#include <cstdint>
#include <string>
#include <string_view>

namespace tally {

/// A value as it comes out of a calculation: extended precision (64-bit significand).
using Working = long double;

/// Narrows a working value to a stored 32-bit float (nearest, ties to even); a value beyond the
/// 32-bit range (or a NaN) raises 6 "Overflow"; a value too small becomes a denormal or 0.
float store(Working value);

/// a / b at extended precision: 0 / 0 raises 6 "Overflow", x / 0 raises 11 "Division by zero";
/// a NaN operand or a quotient beyond the extended range raises 6.
Working divide(Working a, Working b);

/// a + b at extended precision, for sums held as 32-bit floats; an infinite or NaN result
/// raises 6.
Working add(Working a, Working b);

/// Text form: a sign position (blank or "-") and up to 7 significant digits, no "0" before a
/// leading point, exponent form when the plain form would need more than 7 digits on either side.
/// The digits are those of the exact value, rounded on the first dropped digit (halves away from
/// zero). An infinity or a NaN (only ever the result of an overflow) raises 6 "Overflow".
std::string format_number(float value);

/// Print form: the text form followed by one blank; fails as format_number does.
std::string print_form(float value);

/// Nearest integer, halves to even, range checked on the rounded result: outside -32768 to 32767,
/// or a NaN, raises 6 "Overflow". Independent of the floating-point rounding mode.
std::int16_t round_to_int16(Working value);

/// As round_to_int16, for the range -2147483648 to 2147483647.
std::int32_t round_to_int32(Working value);

/// Reads the number at the start of `text` (blanks, tabs, CR and LF skipped anywhere; sign; one
/// point; E or D exponent); a NUL byte ends the text; up to 18 significant digits, later ones
/// count as zeros; no digits give 0, as does a value too small for 64 bits; beyond the 64-bit
/// range raises 6 "Overflow". The "&H" and "&O" forms are not read ("&H10" gives 0).
double parse_number(std::string_view text);

/// The text without its leading blanks (0x20 only).
std::string trim_leading_blanks(std::string_view text);

/// The first `count` characters (all when shorter); a negative count raises 5.
std::string left_text(std::string_view text, int count);

/// The last `count` characters (all when shorter); a negative count raises 5.
std::string right_text(std::string_view text, int count);

}  // namespace tally
