/*
 * Checks the line editor by feeding it keys and comparing the text, cursor, insert flag, bells and
 * outcome that result. keys() turns readable pieces into a key list, feed_all() passes the list to
 * feed() one key at a time on the same LineEditor, and check_rows() compares the final state for
 * whole tables. Those rows start from an empty text in overwrite mode, so they type their text
 * first and then move to the place they test.
 */
#include "tallyset/line_editor.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tally {
namespace {

using Kind = Key::Kind;

// A key sequence written as texts (each byte one key) and single keys.
using Piece = std::variant<std::string_view, Key>;

// A text piece is only a view. A temporary such as std::string(247, 'a') among the pieces lives
// until the full expression ends, and its bytes are copied into the result before that.
std::vector<Key> keys(std::initializer_list<Piece> pieces) {
  std::vector<Key> out;
  for (const Piece& piece : pieces) {
    if (const auto* text = std::get_if<std::string_view>(&piece)) {
      for (unsigned char ch : *text) out.push_back(byte_key(ch));
    } else {
      out.push_back(std::get<Key>(piece));
    }
  }
  return out;
}

Key k(Kind kind, int value = 0) {
  return Key{kind, value};
}
// Gives control keys by their code. For Ctrl with a letter that is the letter's place in the
// alphabet: R is the 18th, so Ctrl-R is b(0x12).
Key b(int value) {
  return byte_key(value);
}

struct Fed {
  LineEditor editor;
  EditOutcome outcome = EditOutcome::more;
  int bells = 0;
};

Fed feed_all(const std::vector<Key>& sequence, LineEditor start = {}) {
  Fed fed{std::move(start)};
  for (const Key& key : sequence) {
    const EditResult result = feed(fed.editor, key);
    // Each key overwrites the outcome of the one before, and the loop does not stop at accept or
    // interrupt, so a key that ends the line must come last to be seen.
    fed.outcome = result.outcome;
    if (result.bell) ++fed.bells;
  }
  return fed;
}

// A row that expects a bell must also spell out insert, as in 255, false, 1. Rows whose last key
// ends the line do not fit, since check_rows() expects EditOutcome::more.
struct Row {
  const char* what;
  std::vector<Key> keys;
  std::string text;
  std::size_t cursor;
  bool insert = false;
  int bells = 0;
};

void check_rows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Fed fed = feed_all(row.keys);
    EXPECT_EQ(fed.editor.text, row.text);
    EXPECT_EQ(fed.editor.cursor, row.cursor);
    EXPECT_EQ(fed.editor.insert, row.insert);
    EXPECT_EQ(fed.bells, row.bells);
    EXPECT_EQ(fed.outcome, EditOutcome::more);
  }
}

TEST(LineEditor, TypingAndEditing) {
  // A Tab writes blanks up to the next multiple of 8. In insert mode at position 1 of "abc" that
  // is 7 blanks between a and bc, with the cursor left at 8. Home and Right switch insert off, so
  // Ins has to follow them in a row.
  check_rows({
      {"characters append", keys({"My BBS"}), "My BBS", 6},
      {"overwrite replaces the character under the cursor", keys({"abc", k(Kind::home), "X"}),
       "Xbc", 1},
      {"Ins inserts before the cursor", keys({"abc", k(Kind::home), k(Kind::insert), "X"}), "Xabc",
       1, true},
      {"Ctrl-R is Ins", keys({"abc", k(Kind::home), b(0x12), "XY"}), "XYabc", 2, true},
      {"Ins twice is overwrite again", keys({"abc", k(Kind::home), b(0x12), b(0x12), "X"}), "Xbc",
       1},
      {"Backspace deletes left", keys({"abc", k(Kind::left), b(0x08)}), "ac", 1},
      {"Backspace at the start deletes the first character", keys({"abc", k(Kind::home), b(0x08)}),
       "bc", 0},
      {"Backspace on an empty text does nothing", keys({b(0x08)}), "", 0},
      {"Del deletes under the cursor", keys({"abc", k(Kind::home), k(Kind::del)}), "bc", 0},
      {"Del at the end does nothing", keys({"abc", k(Kind::del)}), "abc", 3},
      {"Left at the start does nothing", keys({"a", k(Kind::left), k(Kind::left)}), "a", 0},
      {"Ctrl-] is Left", keys({"ab", b(0x1D)}), "ab", 1},
      {"Right inside the text moves", keys({"ab", k(Kind::home), k(Kind::right)}), "ab", 1},
      {"Right at the end appends a blank", keys({"ab", k(Kind::right)}), "ab ", 3},
      {"Ctrl-\\ is Right", keys({"ab", b(0x1C), b(0x1C)}), "ab  ", 4},
      {"Home and End", keys({"abc", k(Kind::home), "X", k(Kind::end), "Y"}), "XbcY", 4},
      {"Ctrl-K is Home, Ctrl-N is End", keys({"abc", b(0x0B), "X", b(0x0E), "Y"}), "XbcY", 4},
      {"Ctrl-End erases to the end",
       keys({"abcdef", k(Kind::home), k(Kind::right), k(Kind::right), k(Kind::ctrl_end)}), "ab", 2},
      {"Ctrl-E is Ctrl-End", keys({"abcdef", k(Kind::left), k(Kind::left), b(0x05)}), "abcd", 4},
      {"Esc erases the whole text", keys({"abc", k(Kind::left), b(0x1B)}), "", 0},
      {"Ctrl-U is Esc", keys({"abc", b(0x15), "d"}), "d", 1},
      {"Tab at position 0 writes 8 blanks", keys({"\t"}), "        ", 8},
      {"Tab at position 5 writes 3 blanks", keys({"abcde\t"}), "abcde   ", 8},
      {"Tab at position 8 writes 8 blanks", keys({"abcdefgh\t"}), "abcdefgh        ", 16},
      {"Tab in overwrite replaces what it covers", keys({"abcdefghij", k(Kind::home), "\t"}),
       "        ij", 8},
      {"Tab in insert mode pushes the text on",
       keys({"abc", k(Kind::home), k(Kind::right), k(Kind::insert), "\t"}), "a       bc", 8, true},
      {"Ctrl-T has no effect", keys({"ab", b(0x14), "c"}), "abc", 3},
      {"Ctrl-J only switches insert off",
       keys({"abc", k(Kind::home), k(Kind::insert), b(0x0A), "X"}), "Xbc", 1},
  });
}

TEST(LineEditor, WordMotionStopsAtLettersAndDigits) {
  // Positions in "foo, bar.baz  qux": words start at 0, 5, 9 and 14; the length is 17.
  const std::string_view text = "foo, bar.baz  qux";
  const Key word_left = k(Kind::ctrl_left);
  const Key word_right = k(Kind::ctrl_right);
  // Ctrl-Left skips back over non-word characters and then to the start of the word before them.
  // Ctrl-Right goes to the next word start, or to the end of the text if there is none, so Ctrl-F
  // four times from 0 stops at 5, 9, 14 and 17.
  check_rows({
      {"Ctrl-Left from the end", keys({text, word_left}), std::string(text), 14},
      {"Ctrl-Left over a full stop", keys({text, word_left, word_left}), std::string(text), 9},
      {"Ctrl-Left over comma and blank", keys({text, word_left, word_left, word_left}),
       std::string(text), 5},
      {"Ctrl-B is Ctrl-Left, and stops at 0", keys({text, b(2), b(2), b(2), b(2), b(2)}),
       std::string(text), 0},
      {"Ctrl-Right from the start", keys({text, k(Kind::home), word_right}), std::string(text), 5},
      {"Ctrl-Right twice", keys({text, k(Kind::home), word_right, word_right}), std::string(text),
       9},
      {"Ctrl-F is Ctrl-Right, and ends at the end",
       keys({text, k(Kind::home), b(6), b(6), b(6), b(6)}), std::string(text), 17},
      {"Ctrl-Right over trailing punctuation goes to the end",
       keys({"ab!!", k(Kind::home), word_right}), "ab!!", 4},
      {"Ctrl-Left with no word before goes to the start", keys({"..ab", word_left, word_left}),
       "..ab", 0},
      {"underscore is no word character", keys({"a_b", word_left}), "a_b", 2},
      {"letters beyond ASCII are no word characters", keys({"a\x82\x82", word_left}), "a\x82\x82",
       0},
      {"digits are word characters", keys({"x 12a", word_left}), "x 12a", 2},
  });
}

TEST(LineEditor, ControlCharactersAreTakenIn) {
  // These codes have no editing function and enter the text as characters; codes that have one,
  // such as 0x02 for Ctrl-B, must stay out of this list.
  const std::string bytes = "\x01\x04\x0F\x10\x11\x13\x16\x17\x18\x19\x1A";
  const Fed fed = feed_all(keys({bytes}));
  EXPECT_EQ(fed.editor.text, bytes);
  EXPECT_EQ(fed.editor.cursor, bytes.size());
  EXPECT_EQ(fed.bells, 0);
}

TEST(LineEditor, BellOnlyAndIgnoredKeysChangeNothing) {
  struct KeyRow {
    const char* what;
    Key key;
    bool bell;
  };
  // Close relatives differ here: Ctrl-PgDn rings but Ctrl-PgUp is silent, Shift-F3 rings but F1
  // does not, and Alt rings with a letter or digit but not with a sign.
  const KeyRow rows[] = {
      {"Up", k(Kind::up), true},
      {"Down", k(Kind::down), true},
      {"PgUp", k(Kind::page_up), true},
      {"PgDn", k(Kind::page_down), true},
      {"Ctrl-Home", k(Kind::ctrl_home), true},
      {"Ctrl-PgDn", k(Kind::ctrl_page_down), true},
      {"Shift-Tab", k(Kind::shift_tab), true},
      {"Ctrl-G", b(0x07), true},
      {"Ctrl-L", b(0x0C), true},
      {"Alt with a letter", k(Kind::alt_char, 'x'), true},
      {"Alt with a digit", k(Kind::alt_char, '5'), true},
      {"Shift-F3", k(Kind::modified_function, 3), true},
      {"a character code page 437 cannot hold", k(Kind::unmappable_char, 0x20AC), true},
      {"F1", k(Kind::function, 1), false},
      {"F12", k(Kind::function, 12), false},
      {"Ctrl-PgUp", k(Kind::ctrl_page_up), false},
      {"Alt with a sign", k(Kind::alt_char, '-'), false},
      {"an unknown key", k(Kind::other), false},
  };
  for (const KeyRow& row : rows) {
    SCOPED_TRACE(row.what);
    // In insert mode in the middle of a text, so that any movement or mode change shows.
    LineEditor editor{"abc", 1, true};
    const EditResult result = feed(editor, row.key);
    EXPECT_EQ(result.bell, row.bell);
    EXPECT_EQ(result.outcome, EditOutcome::more);
    EXPECT_EQ(editor.text, "abc");
    EXPECT_EQ(editor.cursor, 1u);
    EXPECT_TRUE(editor.insert);
  }
}

TEST(LineEditor, WhichKeysSwitchInsertModeOff) {
  struct ModeRow {
    const char* what;
    Key key;
    bool insert_after;
  };
  // Moving the cursor, erasing to the end or the whole text, and ending the line return to
  // overwrite. Typing, Tab, Backspace and Del keep insert on, so a correction does not interrupt
  // inserting.
  const ModeRow rows[] = {
      {"Enter", b(0x0D), false},
      {"Left", k(Kind::left), false},
      {"Right", k(Kind::right), false},
      {"Home", k(Kind::home), false},
      {"End", k(Kind::end), false},
      {"Ctrl-Left", k(Kind::ctrl_left), false},
      {"Ctrl-Right", k(Kind::ctrl_right), false},
      {"Ctrl-End", k(Kind::ctrl_end), false},
      {"Esc", b(0x1B), false},
      {"Ctrl-C", b(0x03), false},
      {"Ctrl-J", b(0x0A), false},
      {"Ctrl-K", b(0x0B), false},
      {"Backspace", b(0x08), true},
      {"Del", k(Kind::del), true},
      {"Tab", b(0x09), true},
      {"Ctrl-T", b(0x14), true},
      {"a character", b('z'), true},
      {"a control character taken in", b(0x01), true},
      {"a bell-only key", k(Kind::up), true},
  };
  for (const ModeRow& row : rows) {
    SCOPED_TRACE(row.what);
    // With the cursor at 2 of 4, Left, Right, Backspace and Del have a character to act on, so no
    // row depends on an edge of the text.
    LineEditor editor{"abcd", 2, true};
    feed(editor, row.key);
    EXPECT_EQ(editor.insert, row.insert_after);
  }
}

TEST(LineEditor, LengthLimit) {
  // The parentheses matter: braces would choose the constructor that takes a list of characters,
  // not a count.
  const std::string full(kMaxLineLength, 'a');
  const std::string first_250(250, 'a');
  // What counts is the length a key would leave. At 250 the next tab stop is 256, so all six
  // blanks are refused with one bell, while at 247 a single blank reaches 248. Overwriting in a
  // full text adds no length and goes through; inserting would make 256, so text, cursor and
  // insert flag stay as they were.
  check_rows({
      {"a character past 255 is refused", keys({full, "b"}), full, 255, false, 1},
      {"Right at 255 sounds the bell", keys({full, k(Kind::right)}), full, 255, false, 1},
      {"overwriting inside a full text", keys({full, k(Kind::home), "XY"}),
       "XY" + std::string(253, 'a'), 2},
      {"inserting into a full text is refused", keys({full, k(Kind::home), k(Kind::insert), "X"}),
       full, 0, true, 1},
      {"a Tab that would pass 255 is refused whole", keys({first_250, "\t"}), first_250, 250, false,
       1},
      {"a Tab that reaches 248 fits", keys({std::string(247, 'a'), "\t"}),
       std::string(247, 'a') + " ", 248},
      {"a Tab overwriting inside a full text", keys({full, k(Kind::home), "\t"}),
       std::string(8, ' ') + std::string(247, 'a'), 8},
      {"editing goes on after the bell", keys({full, "b", b(0x08), "c"}),
       std::string(254, 'a') + "c", 255, false, 1},
  });
}

// Accept leaves the cursor in place, while interrupt puts it after the last character, at 4 for
// "My B".
TEST(LineEditor, EnterAndCtrlCEndTheLine) {
  struct EndRow {
    const char* what;
    std::vector<Key> keys;
    EditOutcome outcome;
    std::size_t cursor;
  };
  const EndRow rows[] = {
      {"Enter keeps the cursor where it is", keys({"abc", k(Kind::left), "\r"}),
       EditOutcome::accept, 2},
      {"Ctrl-M is Enter", keys({"abc", k(Kind::home), b(0x0D)}), EditOutcome::accept, 0},
      {"Ctrl-C moves the cursor to the end", keys({"My B", k(Kind::home), b(0x03)}),
       EditOutcome::interrupt, 4},
  };
  for (const EndRow& row : rows) {
    SCOPED_TRACE(row.what);
    const Fed fed = feed_all(row.keys);
    EXPECT_EQ(fed.outcome, row.outcome);
    EXPECT_EQ(fed.editor.cursor, row.cursor);
    EXPECT_FALSE(fed.editor.insert);
  }
}

// The letters a, b and c are hex digits, so "\x1b" and "\x08" must be closed before them or the
// escapes would swallow them.
TEST(LineEditor, RedirectedBytesGoThroughTheSameTable) {
  // A line as it comes from a file: LF ignored, BS deletes left, Esc erases, CR accepts.
  const Fed fed =
      feed_all(keys({"junk\x1b"
                     "ab\x08"
                     "c\n"
                     "d\r"}));
  // Esc clears junk, BS takes the b from ab, and the LF between c and d leaves no trace, so the
  // text goes from "a" to "ac" to "acd".
  EXPECT_EQ(fed.editor.text, "acd");
  EXPECT_EQ(fed.outcome, EditOutcome::accept);
}

}  // namespace
}  // namespace tally
