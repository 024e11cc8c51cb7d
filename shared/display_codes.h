#pragma once
/// The board's display codes, as the board acts on them when it shows a text file to a caller:
/// "|" and two digits 00 to 15 select the foreground colour and 16 to 23 the background colours
/// 0 to 7, "%CL" clears the screen and "%PA" waits for a key. Every other byte is shown as its
/// code page 437 glyph, but for the line ends: CR LF or a lone LF ends the line, a lone CR goes
/// back to its start. A "|" without such two digits is shown as it stands. Plain code: the steps
/// are made from the bytes alone, and shown on a console only by show_display_step.

#include <string>
#include <string_view>
#include <vector>

#include "shared/console.h"

namespace tally {

/// One thing the board does while it shows a display-code text.
struct DisplayStep {
  enum class Kind {
    glyphs,        // `bytes` shown at the cursor, each as its glyph; a full line wraps
    foreground,    // `color` 0 to 15 for what follows
    background,    // `color` 0 to 7 for what follows
    clear_screen,  // %CL
    pause,         // %PA
    line_end,      // CR LF or LF: the cursor to the start of the next line
    line_start,    // a lone CR: the cursor to the start of its line
  };
  Kind kind = Kind::glyphs;
  std::string bytes;
  int color = 0;
  friend bool operator==(const DisplayStep&, const DisplayStep&) = default;
};

/// The steps of `text`, in order; consecutive glyphs are one step.
std::vector<DisplayStep> display_steps(std::string_view text);

/// Shows one step on the console's model (the caller presents): glyphs as console_put, colours
/// as the console's current colours, %CL as console_clear. A pause changes nothing: waiting is
/// the caller's.
void show_display_step(Console& console, const DisplayStep& step);

}  // namespace tally
