#pragma once
/// The keyboard line editor as plain state: the text of one answer being typed, its cursor and
/// the insert flag, changed one key at a time. No I/O: the caller shows the state and sounds
/// the bell.

#include <cstddef>
#include <string>

#include "shared/key_decoder.h"

namespace tally {

/// The longest answer a line can hold.
inline constexpr std::size_t kMaxLineLength = 255;

struct LineEditor {
  std::string text;        // 0 to kMaxLineLength bytes, as typed
  std::size_t cursor = 0;  // 0 to text.size()
  bool insert = false;     // insert mode; off is overwrite
};

/// What a key did to the line.
enum class EditOutcome {
  more,       // keep reading keys
  accept,     // Enter: the text is the answer
  interrupt,  // Ctrl-C: the cursor is at the end of the text and the program breaks off
};

struct EditResult {
  EditOutcome outcome = EditOutcome::more;
  bool bell = false;  // the key was refused or only sounds the bell
};

/// Applies one key to `editor` (kControlActions and action_of in line_editor.cc say what each
/// key does). Never fails: a key that
/// would make the text longer than kMaxLineLength is refused whole with the bell.
EditResult feed(LineEditor& editor, const Key& key);

/// True for the characters a word is made of: the letters A to Z, a to z and the digits.
bool is_word_character(unsigned char ch);

}  // namespace tally
