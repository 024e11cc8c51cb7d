#include "shared/console_keys.h"

#include "shared/cp437.h"

namespace tally {
namespace {

using Kind = Key::Kind;
namespace state = console_key_state;
namespace vk = virtual_key;

Key key(Kind kind, int value = 0) {
  return {kind, value};
}

bool is_modifier_key(std::uint16_t code) {
  switch (code) {
    case vk::shift:
    case vk::control:
    case vk::menu:
    case vk::capital:
    case vk::left_windows:
    case vk::right_windows:
    case vk::num_lock:
    case vk::scroll:
      return true;
    default:
      return code >= vk::left_shift && code <= vk::right_menu;
  }
}

// The key a key that types no character stands for, before its modifiers.
Key plain_key(std::uint16_t code) {
  switch (code) {
    case vk::up:
      return key(Kind::up);
    case vk::down:
      return key(Kind::down);
    case vk::left:
      return key(Kind::left);
    case vk::right:
      return key(Kind::right);
    case vk::home:
      return key(Kind::home);
    case vk::end:
      return key(Kind::end);
    case vk::insert:
      return key(Kind::insert);
    case vk::del:
      return key(Kind::del);
    case vk::prior:
      return key(Kind::page_up);
    case vk::next:
      return key(Kind::page_down);
    default:
      break;
  }
  if (code >= vk::f1 && code <= vk::f12) return key(Kind::function, code - vk::f1 + 1);
  return key(Kind::other);
}

constexpr int kReplacementCharacter = 0xFFFD;

// A typed character as its code page 437 byte; DEL arrives as Backspace, as from a terminal. A
// character code page 437 cannot hold is an unmappable character, as the terminal's decoder
// gives it. One beyond the first plane comes in two halves: the first is the character (its
// code point unknown from the half alone), the second nothing more.
std::optional<Key> character_key(char16_t c) {
  if (c == 0x7F) return byte_key(0x08);
  if (c < 0x80) return byte_key(c);
  if (c >= 0xD800 && c <= 0xDBFF) return key(Kind::unmappable_char, kReplacementCharacter);
  if (c >= 0xDC00 && c <= 0xDFFF) return std::nullopt;
  const auto byte = unicode_to_cp437(c);
  return byte ? byte_key(*byte) : key(Kind::unmappable_char, c);
}

}  // namespace

std::optional<Key> translate_console_key(const ConsoleKeyEvent& event) {
  if (!event.key_down) {
    // Alt held while digits are typed on the number pad: the character comes with Alt's release.
    if (event.virtual_key == vk::menu && event.character != 0)
      return character_key(event.character);
    return std::nullopt;
  }
  if (is_modifier_key(event.virtual_key)) return std::nullopt;
  const bool shift = (event.control_state & state::shift) != 0;
  const bool ctrl = (event.control_state & (state::left_ctrl | state::right_ctrl)) != 0;
  const bool alt = (event.control_state & (state::left_alt | state::right_alt)) != 0;

  if (event.virtual_key == vk::tab && shift && !ctrl && !alt) return key(Kind::shift_tab);
  const Key plain = plain_key(event.virtual_key);
  if (plain.kind != Kind::other) return with_modifiers(plain, shift, ctrl, alt);
  if (event.character == 0) {
    // Esc and Tab are known by their key alone, as the arrows are: a console may report either
    // without its character.
    if (!ctrl && !alt && event.virtual_key == vk::escape) return byte_key(0x1B);
    if (!ctrl && !alt && event.virtual_key == vk::tab) return byte_key(0x09);
    return key(Kind::other);
  }
  // Ctrl and Alt together with a character is AltGr (or Ctrl-Alt) typing that character.
  if (alt && !ctrl) {
    return event.character < 0x80 ? key(Kind::alt_char, event.character) : key(Kind::other);
  }
  return character_key(event.character);
}

}  // namespace tally
