#pragma once
/// The line entry of the dialog: a prompt, then one line typed and edited by the operator with
/// the keys of the line editor, echoed on the console as it changes.

#include <string>
#include <string_view>

#include "shared/console.h"
#include "shared/key_sources.h"

namespace tally {

/// Writes `prompt` at the cursor, reads keys from `keys` and shows every change of the line
/// after the prompt (wrapping at the right edge, scrolling at the bottom), and on Enter writes a
/// line end from where the cursor stands and returns the whole text. Ctrl-C takes the break end
/// with the cursor at the end of the text; input that ends raises error::input_past_end.
std::string read_keyboard_line(Console& console, KeySource& keys, std::string_view prompt);

}  // namespace tally
