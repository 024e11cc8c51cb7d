#pragma once
/// Keys: what the line editor receives, and the pure decoder that turns terminal bytes into them.

#include <cstdint>
#include <string>
#include <vector>

namespace tally {

struct Key {
  enum class Kind {
    byte,  // a character or control byte, 0 to 255, as typed (0x7F arrives as 0x08)
    up,
    down,
    left,
    right,
    home,
    end,
    insert,
    del,
    page_up,
    page_down,
    ctrl_left,
    ctrl_right,
    ctrl_home,
    ctrl_end,
    ctrl_page_up,
    ctrl_page_down,
    shift_tab,
    function,           // F1 to F12 unmodified; value is the number
    modified_function,  // F1 to F12 with Shift, Ctrl or Alt; value is the number
    alt_char,           // Alt with a character; value is the character
    unmappable_char,    // a character code page 437 cannot hold; value is its code point
    other,              // any other key that gives no character
  };
  Kind kind = Kind::byte;
  int value = 0;
  friend bool operator==(const Key&, const Key&) = default;
};

inline Key byte_key(int b) {
  return {Key::Kind::byte, b};
}

/// A key of a terminal's sequence or of the console with the modifiers held, as the line editor
/// tells them apart: with none, the key itself; a function key with any of Shift, Ctrl and Alt is
/// a modified function key; Ctrl alone gives the Ctrl form of a moving key (Left, Right, Home,
/// End, PgUp, PgDn); every other combination is Kind::other, a key that gives no character.
Key with_modifiers(Key plain, bool shift, bool ctrl, bool alt);

/// Turns terminal bytes into keys: xterm, VT and Linux-console sequences, UTF-8 characters
/// (given as their code page 437 byte), and a lone Esc, which only the timeout settles. The
/// strings a terminal sends that are no keys (OSC, DCS, APC, PM, SOS) give no key at all.
class KeyDecoder {
 public:
  /// Takes one byte; returns the keys it completes.
  std::vector<Key> feed(std::uint8_t byte);
  /// No byte arrived within the wait: a pending lone Esc (or an unfinished sequence) is settled.
  std::vector<Key> timeout();
  /// True while a sequence has begun and is not yet complete.
  bool pending() const { return state_ != State::idle; }

 private:
  enum class State {
    idle,            // nothing begun
    escape,          // Esc, and what follows it is not known yet
    csi,             // ESC [ and the parameters and intermediates so far
    ss3,             // ESC O and the same
    linux_function,  // ESC [ [: the Linux console's F1 to F5
    utf8,            // a UTF-8 character begun
    string,          // a terminal string being skipped
    string_escape,   // the same, its last byte Esc, which "\" makes the string's end
  };
  // After a state has taken a byte: done with it, or the byte broke off what was pending (now
  // settled) and is taken again from State::idle or State::escape.
  enum class Next { done, again };

  Next from_idle(std::uint8_t byte, std::vector<Key>& keys);
  Next from_escape(std::uint8_t byte, std::vector<Key>& keys);
  Next from_sequence(std::uint8_t byte, std::vector<Key>& keys);  // csi and ss3
  Next from_linux_function(std::uint8_t byte, std::vector<Key>& keys);
  Next from_utf8(std::uint8_t byte, std::vector<Key>& keys);
  Next from_string(std::uint8_t byte);
  Next from_string_escape(std::uint8_t byte);
  void begin_string(char letter);

  State state_ = State::idle;
  std::string bytes_;         // utf8: the character's bytes; csi, ss3: parameters, intermediates
  char string_letter_ = 0;    // the letter after Esc that began the string; 0 for an 8-bit one
  bool string_text_ = false;  // a byte of the string's text has arrived
  int string_utf8_ = 0;       // continuation bytes still due for a UTF-8 character of the text
};

}  // namespace tally
