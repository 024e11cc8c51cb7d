#pragma once
/// Reading a number back from a text.

#include <string_view>

namespace tally {

/// Reads the number at the start of `text` (blanks, tabs, CR and LF skipped anywhere; sign; one
/// point; E or D exponent); a NUL byte ends the text; up to 18 significant digits, later ones
/// count as zeros; no digits give 0, as does a value too small for 64 bits; beyond the 64-bit
/// range raises error::overflow. The "&H" and "&O" forms are not read ("&H10" gives 0).
double parse_number(std::string_view text);

}  // namespace tally
