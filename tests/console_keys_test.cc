// Key events of the Windows console, built as the console reports them, give the same keys as
// the terminal sequences of the same keys.

#include "shared/console_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

#include "shared/key_decoder.h"

namespace tally {
namespace {

using Kind = Key::Kind;
namespace st = console_key_state;
namespace vk = virtual_key;

constexpr std::uint32_t kCtrl = st::left_ctrl;
constexpr std::uint32_t kAlt = st::left_alt;
constexpr std::uint32_t kAltGr = st::right_alt | st::left_ctrl;  // how the console reports AltGr

// Builds a press. Releases are written out in full where a test needs them, so that the false
// stands out.
ConsoleKeyEvent down(std::uint16_t code, char16_t character, std::uint32_t state = 0) {
  return {true, code, character, state};
}

// The key the terminal decoder gives for `bytes`, for comparison.
Key terminal_key(std::string_view bytes) {
  // A new decoder for each call, so an unfinished sequence cannot spill into the next comparison.
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char c : bytes) {
    for (const Key& k : decoder.feed(static_cast<std::uint8_t>(c))) keys.push_back(k);
  }
  // A lone ESC may be the start of a longer sequence, so the decoder can only settle it once no
  // more bytes come. Without this call the Esc rows could end with no key at all.
  for (const Key& k : decoder.timeout()) keys.push_back(k);
  EXPECT_EQ(keys.size(), 1u) << bytes;
  // The check above does not stop the test, so an empty list still needs a key to return; front()
  // on it would be undefined.
  return keys.empty() ? Key{Kind::other, 0} : keys.front();
}

// Both input paths must end in equal keys, so that code which handles keys need not know where
// they came from. The test shows agreement only; it would also pass if both paths gave the same
// wrong key.
TEST(ConsoleKeys, SameKeysAsTheTerminalSequences) {
  struct Row {
    const char* what;
    ConsoleKeyEvent event;
    std::string_view terminal;  // what an xterm sends for the same key
  };
  // In the xterm sequences the number after the semicolon is 1 plus 1 for Shift, 2 for Alt and 4
  // for Ctrl: Ctrl-left has 5, Ctrl-Shift-left 6 and Alt-F4 3. Function key codes are consecutive,
  // so F5 is f1 + 4. Non-ASCII characters reach the terminal side as UTF-8, where two or three
  // bytes must join into one key.
  const std::vector<Row> rows = {
      {"Esc", down(vk::escape, 0x1B), "\x1b"},
      {"Esc reported without its character", down(vk::escape, 0), "\x1b"},
      {"Tab reported without its character", down(vk::tab, 0), "\t"},
      {"Enter", down(0x0D, 0x0D), "\r"},
      {"Backspace", down(0x08, 0x08), "\x7f"},
      {"Ctrl-Backspace gives DEL, taken as Backspace", down(0x08, 0x7F, kCtrl), "\x7f"},
      {"Tab", down(vk::tab, 0x09), "\t"},
      {"Shift-Tab", down(vk::tab, 0x09, st::shift), "\x1b[Z"},
      {"Ctrl-C is a key", down('C', 0x03, kCtrl), "\x03"},
      {"letter", down('A', u'a'), "a"},
      {"letter with Caps Lock", down('A', u'A', st::caps_lock), "A"},
      {"accented letter as its code page 437 byte", down(0xDE, u'\u00e9'), "\xc3\xa9"},
      {"AltGr typing its character", down('Q', u'@', kAltGr), "@"},
      {"AltGr typing a non-ASCII character", down('E', u'\u20ac', kAltGr), "\xe2\x82\xac"},
      {"Alt with a letter", down('X', u'x', kAlt), "\x1bx"},
      {"up", down(vk::up, 0, st::enhanced), "\x1b[A"},
      {"down", down(vk::down, 0), "\x1b[B"},
      {"left", down(vk::left, 0), "\x1b[D"},
      {"right", down(vk::right, 0), "\x1b[C"},
      {"Home", down(vk::home, 0), "\x1b[H"},
      {"End", down(vk::end, 0), "\x1b[F"},
      {"Insert", down(vk::insert, 0), "\x1b[2~"},
      {"Delete", down(vk::del, 0), "\x1b[3~"},
      {"Page Up", down(vk::prior, 0), "\x1b[5~"},
      {"Page Down", down(vk::next, 0), "\x1b[6~"},
      {"Ctrl-left", down(vk::left, 0, kCtrl), "\x1b[1;5D"},
      {"Ctrl-right", down(vk::right, 0, st::right_ctrl | st::enhanced), "\x1b[1;5C"},
      {"Ctrl-Home", down(vk::home, 0, kCtrl), "\x1b[1;5H"},
      {"Ctrl-End", down(vk::end, 0, kCtrl), "\x1b[1;5F"},
      {"Ctrl-Page Up", down(vk::prior, 0, kCtrl), "\x1b[5;5~"},
      {"Ctrl-Page Down", down(vk::next, 0, kCtrl), "\x1b[6;5~"},
      {"Ctrl-up gives no key the editor knows", down(vk::up, 0, kCtrl), "\x1b[1;5A"},
      {"Shift-left likewise", down(vk::left, 0, st::shift), "\x1b[1;2D"},
      {"Ctrl-Shift-left likewise", down(vk::left, 0, kCtrl | st::shift), "\x1b[1;6D"},
      {"F1", down(vk::f1, 0), "\x1bOP"},
      {"F5", down(vk::f1 + 4, 0), "\x1b[15~"},
      {"F12", down(vk::f12, 0), "\x1b[24~"},
      {"Shift-F3", down(vk::f1 + 2, 0, st::shift), "\x1b[1;2R"},
      {"Ctrl-F10", down(vk::f1 + 9, 0, kCtrl), "\x1b[21;5~"},
      {"Alt-F4", down(vk::f1 + 3, 0, kAlt), "\x1b[1;3S"},
      {"Num Lock on changes nothing", down(vk::left, 0, st::num_lock), "\x1b[D"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::optional<Key> key = translate_console_key(row.event);
    // Fatal, since the next line reads the value; the first row without a key therefore ends the
    // test and the later rows do not run.
    ASSERT_TRUE(key.has_value());
    EXPECT_EQ(*key, terminal_key(row.terminal));
  }
}

// Names each key outright, which the comparison with the terminal decoder cannot do.
TEST(ConsoleKeys, ExactKeys) {
  struct Row {
    const char* what;
    ConsoleKeyEvent event;
    Key key;
  };
  // AltGr arrives as Alt with Ctrl, yet the character it types must be a plain key, while Alt
  // alone makes an alt_char. An Esc without its character is still Esc when bare or with Shift,
  // but not with Ctrl or Alt. Half of a surrogate pair cannot be mapped by itself, so the first
  // half already gives the one key for the whole character, with U+FFFD as its value.
  const std::vector<Row> rows = {
      {"Esc is the byte 0x1B at once", down(vk::escape, 0x1B), byte_key(0x1B)},
      {"Esc without its character too", down(vk::escape, 0), byte_key(0x1B)},
      {"Shift-Esc without a character", down(vk::escape, 0, st::shift), byte_key(0x1B)},
      {"Ctrl-Esc without a character is no key", down(vk::escape, 0, kCtrl), {Kind::other, 0}},
      {"Alt-Esc without a character is no key", down(vk::escape, 0, kAlt), {Kind::other, 0}},
      {"AltGr", down('Q', u'@', kAltGr), byte_key('@')},
      {"Alt", down('X', u'x', kAlt), {Kind::alt_char, 'x'}},
      {"Ctrl-left", down(vk::left, 0, kCtrl), {Kind::ctrl_left, 0}},
      {"Shift-Tab", down(vk::tab, 0x09, st::shift), {Kind::shift_tab, 0}},
      {"F11", down(vk::f1 + 10, 0), {Kind::function, 11}},
      {"Ctrl-F2", down(vk::f1 + 1, 0, kCtrl), {Kind::modified_function, 2}},
      {"F13 is no key the dialog knows", down(vk::f1 + 12, 0), {Kind::other, 0}},
      {"the Apps key", down(vk::apps, 0), {Kind::other, 0}},
      {"Pause", down(vk::pause, 0), {Kind::other, 0}},
      {"a character code page 437 lacks", down('Z', u'\u0100'), {Kind::unmappable_char, 0x100}},
      {"first half of a character beyond the plane",
       down('Z', 0xD83D),
       {Kind::unmappable_char, 0xFFFD}},
      {"box-drawing character", down('Z', u'\u2500'), byte_key(0xC4)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Compared as an optional, so a missing key fails the row without having to be unpacked.
    EXPECT_EQ(translate_console_key(row.event), std::optional<Key>(row.key));
  }
}

TEST(ConsoleKeys, EventsThatAreNoKeys) {
  // No key at all is a different result from Kind::other, which is a key that reaches the caller
  // unrecognised. The second half of a surrogate pair belongs here because the first half has
  // already produced the key; otherwise one character would count twice.
  const std::vector<ConsoleKeyEvent> events = {
      {false, 'A', u'a', 0},                // a release
      {false, vk::escape, 0x1B, 0},         // Esc released
      down(vk::shift, 0, st::shift),        // Shift alone
      down(vk::control, 0, kCtrl),          // Ctrl alone
      down(vk::menu, 0, kAlt),              // Alt alone
      down(vk::right_menu, 0, kAltGr),      // AltGr alone
      down(vk::capital, 0, st::caps_lock),  // Caps Lock
      down(vk::num_lock, 0, st::num_lock),  // Num Lock
      down(vk::left_windows, 0),            // the Windows key
      down('Z', 0xDE00),                    // the second half of a character beyond the plane
  };
  for (const ConsoleKeyEvent& event : events) {
    EXPECT_EQ(translate_console_key(event), std::nullopt) << event.virtual_key;
  }
  // Alt held while 1, 3, 0 are typed on the number pad: the character comes with Alt's release.
  EXPECT_EQ(translate_console_key({false, vk::menu, u'\u00e9', 0}), byte_key(0x82));
}

}  // namespace
}  // namespace tally
