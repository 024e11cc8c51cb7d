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

/// Applies one key to `editor`. Never fails: a key that would make the text longer than
/// kMaxLineLength is refused whole with the bell. What each key does (the table of control bytes
/// kControlActions and action_of in line_editor.cc):
///
///   a byte 0x20-0xFF, Ctrl-A D O P Q S V W X Y Z   typed at the cursor (inserted or over the
///                                                  character there)
///   Tab (Ctrl-I)                                   blanks typed up to the next multiple of 8
///   Enter (Ctrl-M)                                 accepts the text
///   Ctrl-C                                         breaks off, the cursor at the end
///   Left, Ctrl-]   Right, Ctrl-\                   one character (Right at the end types a
///                                                  blank)
///   Home, Ctrl-K   End, Ctrl-N                     the start, the end
///   Ctrl-Left, Ctrl-B   Ctrl-Right, Ctrl-F         the previous, the next word's start
///   Backspace (Ctrl-H)                             erases before the cursor (at the start,
///                                                  the character under it)
///   Del                                            erases under the cursor
///   Ctrl-End, Ctrl-E   Esc, Ctrl-U                 erase to the end, erase the whole text
///   Ins, Ctrl-R                                    insert mode on or off
///   Ctrl-J                                         nothing but insert mode off
///   Ctrl-G, Ctrl-L, Up, Down, PgUp, PgDn,          the bell
///     Ctrl-Home, Ctrl-PgDn, Shift-Tab, a function
///     key with Shift, Ctrl or Alt, Alt with a
///     letter or digit, a character off the page
///   anything else (Ctrl-T, NUL, 0x1E, 0x1F, a      nothing
///     plain function key, Ctrl-PgUp, ...)
///
/// Enter, Ctrl-C, Ctrl-J and every key that moves the cursor or erases to the end or all switch
/// insert mode off first; typing, Backspace, Del and Tab keep it.
EditResult feed(LineEditor& editor, const Key& key);

/// True for the characters a word is made of: the letters A to Z, a to z and the digits.
bool is_word_character(unsigned char ch);

}  // namespace tally
