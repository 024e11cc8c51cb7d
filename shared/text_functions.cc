// The three text operations used on a number's text form and on date texts.

#include <string>
#include <string_view>

#include "shared/runtime_errors.h"
#include "shared/text_functions.h"

namespace tally {

std::string trim_leading_blanks(std::string_view text) {
  const std::size_t first = text.find_first_not_of(' ');
  // Without the npos case, an empty or all-blank text would make substr throw std::out_of_range.
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string left_text(std::string_view text, int count) {
  // Must come before the cast: -1 would become a huge size and substr would return the whole text.
  if (count < 0) raise_runtime_error(error::illegal_function_call);
  return std::string(text.substr(0, static_cast<std::size_t>(count)));
}

std::string right_text(std::string_view text, int count) {
  if (count < 0) raise_runtime_error(error::illegal_function_call);
  const auto wanted = static_cast<std::size_t>(count);
  // Comparing first keeps the unsigned subtraction from wrapping; "ABC" with count 2 starts at 1
  // and gives "BC".
  return std::string(wanted >= text.size() ? text : text.substr(text.size() - wanted));
}

}  // namespace tally
