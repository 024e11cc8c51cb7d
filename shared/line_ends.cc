#include "shared/line_ends.h"

namespace tally {

std::string crlf_line_ends(std::string_view text, bool& after_cr) {
  std::string out;
  out.reserve(text.size() + text.size() / 16);
  for (const char c : text) {
    if (c == '\n' && !after_cr) out += '\r';
    out += c;
    after_cr = c == '\r';
  }
  return out;
}

}  // namespace tally
