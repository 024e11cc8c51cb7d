/*
 * Turns a key into the text that a failed test shows. kind_name supplies the word for the kind,
 * key_name appends the value in a form chosen by kind, and PrintTo sends that same text to the
 * stream, so messages and direct calls agree.
 */
#include "support/print_key.h"

#include <cstdio>

namespace tally {
namespace {

// The switch has no default, which lets a compiler with switch warnings point out an enumerator
// that was added without a name. "?" is left for a value that matches no case.
const char* kind_name(Key::Kind kind) {
  using Kind = Key::Kind;
  switch (kind) {
    case Kind::byte:
      return "byte";
    case Kind::up:
      return "up";
    case Kind::down:
      return "down";
    case Kind::left:
      return "left";
    case Kind::right:
      return "right";
    case Kind::home:
      return "home";
    case Kind::end:
      return "end";
    case Kind::insert:
      return "insert";
    case Kind::del:
      return "del";
    case Kind::page_up:
      return "page_up";
    case Kind::page_down:
      return "page_down";
    case Kind::ctrl_left:
      return "ctrl_left";
    case Kind::ctrl_right:
      return "ctrl_right";
    case Kind::ctrl_home:
      return "ctrl_home";
    case Kind::ctrl_end:
      return "ctrl_end";
    case Kind::ctrl_page_up:
      return "ctrl_page_up";
    case Kind::ctrl_page_down:
      return "ctrl_page_down";
    case Kind::shift_tab:
      return "shift_tab";
    case Kind::function:
      return "F";
    case Kind::modified_function:
      return "modified F";
    case Kind::alt_char:
      return "alt";
    case Kind::unmappable_char:
      return "unmappable";
    case Kind::other:
      return "other";
  }
  return "?";
}

}  // namespace

std::string key_name(const Key& key) {
  std::string name = kind_name(key.kind);
  switch (key.kind) {
    case Key::Kind::byte:
    case Key::Kind::alt_char: {
      char value[8];
      // The mask limits the number to four hex digits, so the longest text, " 0xFFFF", fills the 8
      // bytes exactly with its terminator.
      std::snprintf(value, sizeof value, " 0x%02X", static_cast<unsigned>(key.value) & 0xFFFFu);
      return name + value;
    }
    case Key::Kind::function:
    case Key::Kind::modified_function:
      // No space is added here: kind function with value 5 gives "F5".
      return name + std::to_string(key.value);
    case Key::Kind::unmappable_char: {
      char value[12];
      // Eight hex digits at most, so 3 + 8 characters and the terminator need all 12 bytes.
      std::snprintf(value, sizeof value, " U+%04X", static_cast<unsigned>(key.value));
      return name + value;
    }
    default:
      // Zero counts as no value: up with 0 gives "up", with 5 "up 5".
      return key.value == 0 ? name : name + " " + std::to_string(key.value);
  }
}

void PrintTo(const Key& key, std::ostream* out) {
  *out << key_name(key);
}

}  // namespace tally
