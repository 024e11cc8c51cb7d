#pragma once
/// The preview as text, where nobody sees a screen (output to a file or pipe, or a dumb
/// terminal): each row the board's 80-column screen would show becomes one UTF-8 line, the
/// glyphs of code page 437 in UTF-8 and "\n" after it. A line longer than 80 columns goes on in
/// the next line, as on the screen; a lone CR writes over the start of its line. "%CL" and "%PA"
/// each become a mark line of their own (kClearScreenMark, kPauseMark), the line begun before
/// them ended first. With colours the glyphs carry SGR sequences of the PC text colours, and a
/// line that set any ends with the reset "ESC [ 0 m" before its "\n".

#include <string>
#include <string_view>
#include <vector>

#include "shared/display_codes.h"

namespace tally {

inline constexpr std::string_view kClearScreenMark =
    "---- %CL: the caller's screen is cleared ----";
inline constexpr std::string_view kPauseMark = "---- %PA: the board waits for a key ----";

/// The text of `steps`; `colors` adds the SGR sequences.
std::string preview_text(const std::vector<DisplayStep>& steps, bool colors);

}  // namespace tally
