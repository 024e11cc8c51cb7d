#include "tallyset/line_editor.h"

#include <algorithm>

namespace tally {
namespace {

enum class Action {
  type,  // the key's byte goes into the text
  accept,
  backspace,
  del,
  left,
  right,
  home,
  end,
  word_left,
  word_right,
  erase_to_end,
  erase_all,
  tab,
  toggle_insert,
  interrupt,
  insert_off,  // Ctrl-J: only the mode switch that every such key makes
  bell,
  ignore,
};

// Control bytes by value, 0x00 to 0x1F. Keys such as Enter, Tab, Backspace and Esc arrive as
// these bytes; the bytes given no action of their own are ignored.
constexpr Action kControlActions[0x20] = {
    Action::ignore,         // 0x00
    Action::type,           // 0x01 Ctrl-A
    Action::word_left,      // 0x02 Ctrl-B
    Action::interrupt,      // 0x03 Ctrl-C
    Action::type,           // 0x04 Ctrl-D
    Action::erase_to_end,   // 0x05 Ctrl-E
    Action::word_right,     // 0x06 Ctrl-F
    Action::bell,           // 0x07 Ctrl-G
    Action::backspace,      // 0x08 Backspace, Ctrl-H
    Action::tab,            // 0x09 Tab, Ctrl-I
    Action::insert_off,     // 0x0A Ctrl-J
    Action::home,           // 0x0B Ctrl-K
    Action::bell,           // 0x0C Ctrl-L
    Action::accept,         // 0x0D Enter, Ctrl-M
    Action::end,            // 0x0E Ctrl-N
    Action::type,           // 0x0F Ctrl-O
    Action::type,           // 0x10 Ctrl-P
    Action::type,           // 0x11 Ctrl-Q
    Action::toggle_insert,  // 0x12 Ctrl-R
    Action::type,           // 0x13 Ctrl-S
    Action::ignore,         // 0x14 Ctrl-T
    Action::erase_all,      // 0x15 Ctrl-U
    Action::type,           // 0x16 Ctrl-V
    Action::type,           // 0x17 Ctrl-W
    Action::type,           // 0x18 Ctrl-X
    Action::type,           // 0x19 Ctrl-Y
    Action::type,           // 0x1A Ctrl-Z
    Action::erase_all,      // 0x1B Esc
    Action::right,          // 0x1C Ctrl-backslash
    Action::left,           // 0x1D Ctrl-right square bracket
    Action::ignore,         // 0x1E
    Action::ignore,         // 0x1F
};

bool is_letter_or_digit(int ch) {
  return (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9');
}

Action action_of(const Key& key) {
  using Kind = Key::Kind;
  switch (key.kind) {
    case Kind::byte:
      if (key.value >= 0 && key.value < 0x20) return kControlActions[key.value];
      return key.value <= 0xFF ? Action::type : Action::ignore;
    case Kind::left:
      return Action::left;
    case Kind::right:
      return Action::right;
    case Kind::home:
      return Action::home;
    case Kind::end:
      return Action::end;
    case Kind::insert:
      return Action::toggle_insert;
    case Kind::del:
      return Action::del;
    case Kind::ctrl_left:
      return Action::word_left;
    case Kind::ctrl_right:
      return Action::word_right;
    case Kind::ctrl_end:
      return Action::erase_to_end;
    case Kind::up:
    case Kind::down:
    case Kind::page_up:
    case Kind::page_down:
    case Kind::ctrl_home:
    case Kind::ctrl_page_down:
    case Kind::shift_tab:
    case Kind::modified_function:
    case Kind::unmappable_char:
      return Action::bell;
    case Kind::alt_char:
      return is_letter_or_digit(key.value) ? Action::bell : Action::ignore;
    case Kind::ctrl_page_up:
    case Kind::function:
    case Kind::other:
      return Action::ignore;
  }
  return Action::ignore;
}

bool switches_insert_off(Action action) {
  switch (action) {
    case Action::accept:
    case Action::left:
    case Action::right:
    case Action::home:
    case Action::end:
    case Action::word_left:
    case Action::word_right:
    case Action::erase_to_end:
    case Action::erase_all:
    case Action::interrupt:
    case Action::insert_off:
      return true;
    default:
      return false;
  }
}

// Writes `count` copies of `ch` at the cursor as typed characters do. The key is refused whole
// when the text would grow past the limit; replacing characters inside the text never grows it.
EditResult type_run(LineEditor& e, char ch, std::size_t count) {
  const std::size_t length = e.text.size();
  const std::size_t new_length = e.insert ? length + count : std::max(length, e.cursor + count);
  if (new_length > kMaxLineLength) return {EditOutcome::more, true};
  if (e.insert) {
    e.text.insert(e.cursor, count, ch);
  } else {
    e.text.replace(e.cursor, std::min(count, length - e.cursor), count, ch);
  }
  e.cursor += count;
  return {};
}

std::size_t previous_word_start(const std::string& text, std::size_t position) {
  while (position > 0 && !is_word_character(text[position - 1])) --position;
  while (position > 0 && is_word_character(text[position - 1])) --position;
  return position;
}

std::size_t next_word_start(const std::string& text, std::size_t position) {
  while (position < text.size() && is_word_character(text[position])) ++position;
  while (position < text.size() && !is_word_character(text[position])) ++position;
  return position;
}

}  // namespace

bool is_word_character(unsigned char ch) {
  return is_letter_or_digit(ch);
}

EditResult feed(LineEditor& e, const Key& key) {
  const Action action = action_of(key);
  if (switches_insert_off(action)) e.insert = false;
  switch (action) {
    case Action::type:
      return type_run(e, static_cast<char>(key.value), 1);
    case Action::accept:
      return {EditOutcome::accept, false};
    case Action::backspace:
      // At the start of the text Backspace takes the character under the cursor instead.
      if (e.cursor > 0) {
        e.text.erase(--e.cursor, 1);
      } else if (!e.text.empty()) {
        e.text.erase(0, 1);
      }
      break;
    case Action::del:
      if (e.cursor < e.text.size()) e.text.erase(e.cursor, 1);
      break;
    case Action::left:
      if (e.cursor > 0) --e.cursor;
      break;
    case Action::right:
      if (e.cursor == e.text.size()) return type_run(e, ' ', 1);
      ++e.cursor;
      break;
    case Action::home:
      e.cursor = 0;
      break;
    case Action::end:
      e.cursor = e.text.size();
      break;
    case Action::word_left:
      e.cursor = previous_word_start(e.text, e.cursor);
      break;
    case Action::word_right:
      e.cursor = next_word_start(e.text, e.cursor);
      break;
    case Action::erase_to_end:
      e.text.erase(e.cursor);
      break;
    case Action::erase_all:
      e.text.clear();
      e.cursor = 0;
      break;
    case Action::tab:
      return type_run(e, ' ', 8 - e.cursor % 8);
    case Action::toggle_insert:
      e.insert = !e.insert;
      break;
    case Action::interrupt:
      e.cursor = e.text.size();
      return {EditOutcome::interrupt, false};
    case Action::bell:
      return {EditOutcome::more, true};
    case Action::insert_off:
    case Action::ignore:
      break;
  }
  return {};
}

}  // namespace tally
