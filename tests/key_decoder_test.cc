/*
 * Feeds raw terminal bytes to KeyDecoder and compares the keys it returns with tables of expected
 * ones. The table tests go through decode(), which starts a new decoder for each row, feeds it one
 * byte at a time and ends with timeout() if the row asks for it. The split tests call the decoder
 * directly, so that they can also look at pending() between bytes. A byte may leave the decoder
 * waiting, finish a key or settle an earlier one, which is why feed() and timeout() both return
 * lists.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/key_decoder.h"
#include "support/print_key.h"

namespace tally {
namespace {

using Kind = Key::Kind;

// For function keys the value is the F number and for Alt keys the character, so k(Kind::function,
// 5) is F5; kinds without a number get 0.
Key k(Kind kind, int value = 0) {
  return {kind, value};
}

// Feeds every byte, then settles what is pending with a timeout when asked.
std::vector<Key> decode(const std::string& bytes, bool then_timeout) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (char c : bytes) {
    // One byte may give two keys: after 0xC3 the decoder waits for the rest of a character, so the
    // z of "\xC3z" yields both Kind::other and the z itself. Where char is signed, 0xC3 is held as
    // -61, and the cast restores 195.
    for (const Key& key : decoder.feed(static_cast<std::uint8_t>(c))) keys.push_back(key);
  }
  // Esc also starts longer sequences, so a lone Esc becomes a key only once the wait is over;
  // without this call its row would collect nothing.
  if (then_timeout) {
    for (const Key& key : decoder.timeout()) keys.push_back(key);
  }
  return keys;
}

struct SequenceRow {
  const char* what;
  std::string bytes;
  std::vector<Key> keys;
  bool timeout = false;
};

// Arrows, Home and End with modifier 5 give a ctrl kind where there is one; Ctrl-Up has none and
// gives Kind::other. Modified function keys keep their F number. The tilde numbers have gaps (15
// is F5, 17 is F6, 21 is F10, 23 is F11), so subtracting one constant cannot turn them into F
// numbers.
TEST(KeyDecoder, SequencesOfTheCommonTerminals) {
  // A hex escape takes in all hex digits after it, so "\x1b" and "7" must be separate literals.
  // Characters beyond ASCII are decoded from UTF-8 and mapped to code page 437: C3 A9 is U+00E9
  // and gives 0x82, while E2 82 AC has no place there and is reported by its code point, 0x20AC.
  const SequenceRow rows[] = {
      {"letter", "a", {byte_key('a')}},
      {"Enter", "\r", {byte_key(0x0D)}},
      {"Ctrl-J", "\n", {byte_key(0x0A)}},
      {"Ctrl-C", "\x03", {byte_key(0x03)}},
      {"Backspace as DEL", "\x7f", {byte_key(0x08)}},
      {"Backspace as Ctrl-H", "\x08", {byte_key(0x08)}},
      {"Tab", "\t", {byte_key(0x09)}},
      {"xterm Up", "\x1b[A", {k(Kind::up)}},
      {"xterm Down", "\x1b[B", {k(Kind::down)}},
      {"xterm Right", "\x1b[C", {k(Kind::right)}},
      {"xterm Left", "\x1b[D", {k(Kind::left)}},
      {"application Up", "\x1bOA", {k(Kind::up)}},
      {"application Left", "\x1bOD", {k(Kind::left)}},
      {"xterm Home", "\x1b[H", {k(Kind::home)}},
      {"xterm End", "\x1b[F", {k(Kind::end)}},
      {"application Home", "\x1bOH", {k(Kind::home)}},
      {"application End", "\x1bOF", {k(Kind::end)}},
      {"VT220 Home", "\x1b[1~", {k(Kind::home)}},
      {"VT220 End", "\x1b[4~", {k(Kind::end)}},
      {"rxvt Home", "\x1b[7~", {k(Kind::home)}},
      {"rxvt End", "\x1b[8~", {k(Kind::end)}},
      {"Ins", "\x1b[2~", {k(Kind::insert)}},
      {"Del", "\x1b[3~", {k(Kind::del)}},
      {"PgUp", "\x1b[5~", {k(Kind::page_up)}},
      {"PgDn", "\x1b[6~", {k(Kind::page_down)}},
      {"F1 application", "\x1bOP", {k(Kind::function, 1)}},
      {"F4 application", "\x1bOS", {k(Kind::function, 4)}},
      {"F1 VT220", "\x1b[11~", {k(Kind::function, 1)}},
      {"F5", "\x1b[15~", {k(Kind::function, 5)}},
      {"F6", "\x1b[17~", {k(Kind::function, 6)}},
      {"F10", "\x1b[21~", {k(Kind::function, 10)}},
      {"F11", "\x1b[23~", {k(Kind::function, 11)}},
      {"F12", "\x1b[24~", {k(Kind::function, 12)}},
      {"Linux console F1", "\x1b[[A", {k(Kind::function, 1)}},
      {"Linux console F5", "\x1b[[E", {k(Kind::function, 5)}},
      {"Ctrl-Left", "\x1b[1;5D", {k(Kind::ctrl_left)}},
      {"Ctrl-Right", "\x1b[1;5C", {k(Kind::ctrl_right)}},
      {"Ctrl-Home", "\x1b[1;5H", {k(Kind::ctrl_home)}},
      {"Ctrl-End", "\x1b[1;5F", {k(Kind::ctrl_end)}},
      {"Ctrl-End VT220", "\x1b[4;5~", {k(Kind::ctrl_end)}},
      {"Ctrl-PgUp", "\x1b[5;5~", {k(Kind::ctrl_page_up)}},
      {"Ctrl-PgDn", "\x1b[6;5~", {k(Kind::ctrl_page_down)}},
      {"rxvt Ctrl-Left", "\x1bOd", {k(Kind::ctrl_left)}},
      {"rxvt Ctrl-Right", "\x1bOc", {k(Kind::ctrl_right)}},
      {"rxvt Ctrl-PgDn", "\x1b[6^", {k(Kind::ctrl_page_down)}},
      {"rxvt Ctrl-Home", "\x1b[7^", {k(Kind::ctrl_home)}},
      {"Shift-Left gives no key of its own", "\x1b[1;2D", {k(Kind::other)}},
      {"Alt-Left", "\x1b[1;3D", {k(Kind::other)}},
      {"Ctrl-Up", "\x1b[1;5A", {k(Kind::other)}},
      {"Ctrl-Shift-Left", "\x1b[1;6D", {k(Kind::other)}},
      {"Shift-F1", "\x1b[1;2P", {k(Kind::modified_function, 1)}},
      {"Ctrl-F3", "\x1b[1;5R", {k(Kind::modified_function, 3)}},
      {"Alt-F5", "\x1b[15;3~", {k(Kind::modified_function, 5)}},
      {"Ctrl-Alt-Shift-F12", "\x1b[24;8~", {k(Kind::modified_function, 12)}},
      {"rxvt Shift-F2", "\x1b[12$", {k(Kind::modified_function, 2)}},
      {"rxvt Ctrl-F10", "\x1b[21^", {k(Kind::modified_function, 10)}},
      {"Shift-Tab", "\x1b[Z", {k(Kind::shift_tab)}},
      {"Alt-x", "\x1bx", {k(Kind::alt_char, 'x')}},
      {"Alt-7",
       "\x1b"
       "7",
       {k(Kind::alt_char, '7')}},
      {"lone Esc after the wait", "\x1b", {byte_key(0x1B)}, true},
      {"Esc pressed twice", "\x1b\x1b", {byte_key(0x1B), byte_key(0x1B)}, true},
      {"Esc then an arrow", "\x1b\x1b[A", {byte_key(0x1B), k(Kind::up)}},
      {"Alt-[ after the wait", "\x1b[", {k(Kind::alt_char, '[')}, true},
      {"unknown final", "\x1b[5z", {k(Kind::other)}},
      {"unknown tilde number", "\x1b[99~", {k(Kind::other)}},
      {"private parameters", "\x1b[?1;2c", {k(Kind::other)}},
      {"focus report", "\x1b[I", {k(Kind::other)}},
      {"sequence broken by a control byte", "\x1b[1\r", {k(Kind::other), byte_key(0x0D)}},
      {"unfinished sequence after the wait", "\x1b[1;5", {k(Kind::other)}, true},
      {"character after a sequence", "\x1b[Cb", {k(Kind::right), byte_key('b')}},
      {"overlong sequence",
       "\x1b[" + std::string(100, '1') + "~x",
       {k(Kind::other), byte_key('x')}},
      {"e acute", "\xC3\xA9", {byte_key(0x82)}},
      {"u umlaut", "\xC3\xBC", {byte_key(0x81)}},
      {"pound sign", "\xC2\xA3", {byte_key(0x9C)}},
      {"box drawing", "\xE2\x95\x94", {byte_key(0xC9)}},
      {"smiling face", "\xE2\x98\xBA", {byte_key(0x01)}},
      {"euro sign is not on the page", "\xE2\x82\xAC", {k(Kind::unmappable_char, 0x20AC)}},
      {"emoji is not on the page", "\xF0\x9F\x98\x80", {k(Kind::unmappable_char, 0x1F600)}},
      {"Y acute is not on the page", "\xC3\x9D", {k(Kind::unmappable_char, 0xDD)}},
      {"stray continuation byte", "\x80z", {k(Kind::other), byte_key('z')}},
      {"character cut short", "\xC3z", {k(Kind::other), byte_key('z')}},
      {"overlong encoding", "\xE0\x80\x81", {k(Kind::other)}},
      {"Alt with a non-ASCII character", "\x1b\xC3\xA9", {byte_key(0x1B), byte_key(0x82)}},
  };
  for (const SequenceRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<Key> keys = decode(row.bytes, row.timeout);
    // Comparing whole lists catches missing, extra and swapped keys, and EXPECT lets the remaining
    // rows run after a mismatch.
    EXPECT_EQ(keys, row.keys);
  }
}

// Strings a terminal sends on its own give no key, whatever they hold; the key after one is
// decoded as usual.
TEST(KeyDecoder, TerminalStringsAreSkippedWhole) {
  // The z after a string marks where skipping stops: one byte too many and z is lost, one too few
  // and part of the terminator becomes a key. An Esc inside a string is settled by the next byte:
  // a backslash ends the string, while [ or x abandons it for a new key. ESC ] alone is Alt-]
  // after the wait, but with text behind it the wait gives nothing.
  const SequenceRow rows[] = {
      {"window title ended by BEL", "\x1b]0;title\x07z", {byte_key('z')}},
      {"OSC ended by ESC \\", "\x1b]11;rgb:0000/0000/0000\x1b\\z", {byte_key('z')}},
      {"OSC ended by 0x9C", "\x1b]0;title\x9Cz", {byte_key('z')}},
      {"DCS", "\x1bP1$r0m\x1b\\z", {byte_key('z')}},
      {"APC", "\x1b_Gi=1;OK\x1b\\z", {byte_key('z')}},
      {"PM", "\x1b^note\x1b\\z", {byte_key('z')}},
      {"SOS", "\x1bXtext\x07z", {byte_key('z')}},
      {"8-bit OSC ended by BEL",
       "\x9D"
       "0;title\x07z",
       {byte_key('z')}},
      {"8-bit OSC ended by 0x9C",
       "\x9D"
       "0;title\x9Cz",
       {byte_key('z')}},
      {"8-bit DCS",
       "\x90"
       "1$r0m\x9Cz",
       {byte_key('z')}},
      {"8-bit APC",
       "\x9F"
       "G\x9Cz",
       {byte_key('z')}},
      {"8-bit PM",
       "\x9E"
       "note\x9Cz",
       {byte_key('z')}},
      {"8-bit SOS",
       "\x98"
       "text\x1b\\z",
       {byte_key('z')}},
      {"8-bit string with a non-ASCII byte before its end", "\x9D\xE9\x9Cz", {byte_key('z')}},
      {"UTF-8 text holding 0x9C in a character",
       "\x1b]2;\xC3\x9C-\xE2\x95\x9C\x07z",
       {byte_key('z')}},
      {"control bytes in the text", "\x1b]0;a\rb\x03\x1a\x7f\x07z", {byte_key('z')}},
      {"keys on both sides", "x\x1b]0;t\x07y", {byte_key('x'), byte_key('y')}},
      {"two strings in a row", "\x1b]0;a\x07\x1bP\x1b\\z", {byte_key('z')}},
      {"empty string", "\x1b]\x07z", {byte_key('z')}},
      {"broken off by another sequence", "\x1b]0;t\x1b[Az", {k(Kind::up), byte_key('z')}},
      {"broken off by Alt-x", "\x1b]0;t\x1bx", {k(Kind::alt_char, 'x')}},
      {"cut short by the wait", "\x1b]0;ti", {}, true},
      {"cut short by the wait after its Esc", "\x1b]0;ti\x1b", {}, true},
      {"Alt-] after the wait", "\x1b]", {k(Kind::alt_char, ']')}, true},
      {"Alt-P after the wait", "\x1bP", {k(Kind::alt_char, 'P')}, true},
      {"8-bit introducer alone after the wait", "\x9D", {k(Kind::other)}, true},
      {"a stray 0x9C is no string", "\x9Cz", {k(Kind::other), byte_key('z')}},
      // Within a UTF-8 character the same bytes are its continuation.
      {"sharp s", "\xC3\x9F", {byte_key(0xE1)}},
      {"U umlaut", "\xC3\x9C", {byte_key(0x9A)}},
      {"box drawing ending in 0x9D", "\xE2\x95\x9D", {byte_key(0xBC)}},
      {"box drawing ending in 0x90", "\xE2\x95\x90", {byte_key(0xCD)}},
  };
  // Whether 0x9C ends a string depends on what precedes it. After ESC ] the pair C3 9C is one
  // character and the string runs on to BEL; in the string opened by 0x9D, the 0x9C after 0xE9
  // still ends it and z is a key.
  for (const SequenceRow& row : rows) {
    SCOPED_TRACE(row.what);
    const std::vector<Key> keys = decode(row.bytes, row.timeout);
    // For a string cut short the expected list is empty, so a byte of its text that leaks out as a
    // key fails here.
    EXPECT_EQ(keys, row.keys);
  }
}

// Terminals deliver a sequence in as many reads as they like; the decoder must not care.
TEST(KeyDecoder, SequenceSplitOverFeedsWaitsWithoutTimeout) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.feed(0x1B).empty());
  // An empty list from feed() can also mean that a string was just skipped to its end; pending()
  // tells the two cases apart.
  EXPECT_TRUE(decoder.pending());
  EXPECT_TRUE(decoder.feed('[').empty());
  EXPECT_TRUE(decoder.feed('1').empty());
  EXPECT_TRUE(decoder.feed(';').empty());
  EXPECT_TRUE(decoder.feed('5').empty());
  EXPECT_EQ(decoder.feed('C'), std::vector<Key>{k(Kind::ctrl_right)});
  EXPECT_FALSE(decoder.pending());
  EXPECT_TRUE(decoder.feed(0xE2).empty());
  EXPECT_TRUE(decoder.feed(0x94).empty());
  // E2 94 82 is U+2502, the vertical box line, which is 0xB3 in code page 437.
  EXPECT_EQ(decoder.feed(0x82), std::vector<Key>{byte_key(0xB3)});
}

// The same at every byte boundary of every kind of sequence: before its last byte the decoder
// gives no key and says a sequence is pending; the last byte gives the key (none for a terminal
// string) and nothing stays pending.
TEST(KeyDecoder, EverySplitOfASequenceWaitsForItsLastByte) {
  const SequenceRow rows[] = {
      {"CSI with parameters", "\x1b[1;5C", {k(Kind::ctrl_right)}},
      {"CSI tilde", "\x1b[24;8~", {k(Kind::modified_function, 12)}},
      {"rxvt dollar", "\x1b[12$", {k(Kind::modified_function, 2)}},
      {"SS3", "\x1bOP", {k(Kind::function, 1)}},
      {"rxvt Ctrl-Left", "\x1bOd", {k(Kind::ctrl_left)}},
      {"Linux console F5", "\x1b[[E", {k(Kind::function, 5)}},
      {"Alt-x", "\x1bx", {k(Kind::alt_char, 'x')}},
      {"two-byte character", "\xC3\xA9", {byte_key(0x82)}},
      {"three-byte character", "\xE2\x95\x94", {byte_key(0xC9)}},
      {"four-byte character", "\xF0\x9F\x98\x80", {k(Kind::unmappable_char, 0x1F600)}},
      {"OSC ended by ESC \\", "\x1b]0;t\x1b\\", {}},
      {"OSC with 0x9C in a character", "\x1b]2;\xC3\x9C\x07", {}},
      {"8-bit DCS",
       "\x90"
       "1$r\x9C",
       {}},
  };
  for (const SequenceRow& row : rows) {
    // The form last + 1 < size() keeps an empty row from wrapping round to a huge bound, as size()
    // - 1 would. The six bytes of "\x1b[1;5C" take five rounds, with 1 to 5 bytes fed and checked
    // as pending.
    for (std::size_t last = 0; last + 1 < row.bytes.size(); ++last) {
      SCOPED_TRACE(std::string(row.what) + ", after byte " + std::to_string(last + 1));
      KeyDecoder decoder;
      for (std::size_t i = 0; i <= last; ++i) {
        EXPECT_TRUE(decoder.feed(static_cast<std::uint8_t>(row.bytes[i])).empty());
        EXPECT_TRUE(decoder.pending());
      }
      std::vector<Key> keys;
      for (std::size_t i = last + 1; i < row.bytes.size(); ++i) {
        for (const Key& key : decoder.feed(static_cast<std::uint8_t>(row.bytes[i])))
          keys.push_back(key);
      }
      EXPECT_EQ(keys, row.keys);
      // The string rows expect no keys, so a string still waiting for its end would pass the check
      // above; this one shows that the terminator closed it.
      EXPECT_FALSE(decoder.pending());
    }
  }
}

// The second call follows a q that was delivered at once, so it must not give that key again. A
// caller may therefore call timeout() without asking pending() first.
TEST(KeyDecoder, TimeoutWithNothingPendingGivesNothing) {
  KeyDecoder decoder;
  EXPECT_TRUE(decoder.timeout().empty());
  EXPECT_EQ(decoder.feed('q'), std::vector<Key>{byte_key('q')});
  EXPECT_TRUE(decoder.timeout().empty());
}

}  // namespace
}  // namespace tally
