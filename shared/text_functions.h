#pragma once
/// The three text operations used on a number's text form and on date texts.

#include <string>
#include <string_view>

namespace tally {

/// The text without its leading blanks (0x20 only).
std::string trim_leading_blanks(std::string_view text);

/// The first `count` characters (all when shorter); a negative count raises
/// error::illegal_function_call.
std::string left_text(std::string_view text, int count);

/// The last `count` characters (all when shorter); a negative count raises
/// error::illegal_function_call.
std::string right_text(std::string_view text, int count);

}  // namespace tally
