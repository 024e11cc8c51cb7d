// Shows a bulletin on a modern terminal the way a BBS would show it to a caller: each byte as its
// code page 437 glyph in UTF-8, and the colour codes "|00" to "|15" (foreground) and "|16" to
// "|23" (background) turned into the terminal's colours. "%CL" (clear screen) and "%PA" (pause)
// are shown as they stand, dimmed, since clearing the terminal or waiting would hide the rest.
// For display only: the bulletin file itself is not changed.
//
//   show_display_codes <bulletin>

#include <cctype>
#include <fstream>
#include <iostream>
#include <iterator>
#include <string>

#include "shared/cp437.h"

namespace {

// The SGR colour number of each of the 16 PC text colours, as a foreground.
constexpr int kAnsiForeground[16] = {30, 34, 32, 36, 31, 35, 33, 37,
                                     90, 94, 92, 96, 91, 95, 93, 97};

struct Colours {
  int foreground = 7;
  int background = 0;
};

std::string sgr(const Colours& c) {
  return "\x1b[0;" + std::to_string(kAnsiForeground[c.foreground]) + ";" +
         std::to_string(kAnsiForeground[c.background] + 10) + "m";
}

bool is_digit(char ch) {
  return std::isdigit(static_cast<unsigned char>(ch)) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: show_display_codes <bulletin>\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "show_display_codes: cannot read " << argv[1] << "\n";
    return 1;
  }
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());

  Colours colours;
  std::string out = sgr(colours);
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    const char ch = bytes[i];
    if (ch == '|' && i + 2 < bytes.size() && is_digit(bytes[i + 1]) && is_digit(bytes[i + 2])) {
      const int code = (bytes[i + 1] - '0') * 10 + (bytes[i + 2] - '0');
      if (code <= 23) {
        if (code < 16)
          colours.foreground = code;
        else
          colours.background = code - 16;
        out += sgr(colours);
        i += 2;
        continue;
      }
    }
    if (ch == '%' && (bytes.compare(i, 3, "%CL") == 0 || bytes.compare(i, 3, "%PA") == 0)) {
      out += "\x1b[0;2m" + bytes.substr(i, 3) + sgr(colours);
      i += 2;
      continue;
    }
    if (ch == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') {
      // Plain colours over the line end, so the terminal does not paint the rest of the row.
      out += "\x1b[0m\n" + sgr(colours);
      ++i;
      continue;
    }
    out += tally::cp437_glyph_utf8(static_cast<unsigned char>(ch));
  }
  out += "\x1b[0m";
  std::cout << out << std::flush;
  return 0;
}
