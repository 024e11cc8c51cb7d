// Decoding of the bytes a terminal sends for keys. Terminals disagree on the special keys, so
// the sequences of xterm (and its followers: VTE, kitty, Windows Terminal), the VT220, rxvt and
// the Linux console are all understood:
//
//   ESC [ A/B/C/D, ESC O A/B/C/D        arrows (ESC [ 1 ; m X with modifier m)
//   ESC [ H/F, ESC O H/F                Home, End
//   ESC [ n ~                           1/7 Home, 2 Ins, 3 Del, 4/8 End, 5 PgUp, 6 PgDn,
//                                       11-15 F1-F5, 17-21 F6-F10, 23 F11, 24 F12
//   ESC [ n ; m ~                       the same with modifier m
//   ESC O P/Q/R/S, ESC [ 1 ; m P/Q/R/S  F1-F4, plain and modified
//   ESC [ [ A .. ESC [ [ E              F1-F5 of the Linux console
//   ESC [ n $, ESC [ n ^, ESC [ n @     rxvt: Shift, Ctrl, Ctrl-Shift forms of the ~ keys
//   ESC O a/b/c/d                       rxvt: Ctrl with an arrow
//   ESC [ Z                             Shift-Tab
//   ESC c                               Alt with character c
//
// Strings that a terminal sends on its own (window titles, answers to queries) carry no key and
// are skipped whole: OSC, DCS, APC, PM and SOS, begun by ESC ] / P / _ / ^ / X or by their 8-bit
// forms 0x9D, 0x90, 0x9F, 0x9E, 0x98, and ended by ST (ESC \ or 0x9C) or BEL. The 8-bit forms
// never clash with UTF-8 input: there those bytes only continue a character, and a character
// begun is decoded as such. Within a string begun by ESC, 0x9C ends it only where it does not
// continue a UTF-8 character of the string's text.
//
// A modifier m is 1 + (1 Shift, 2 Alt, 4 Ctrl): 2 Shift ... 5 Ctrl ... 8 Ctrl-Alt-Shift.

#include <string_view>

#include "shared/cp437.h"
#include "shared/key_decoder.h"

namespace tally {
namespace {

using Kind = Key::Kind;

constexpr unsigned char kEsc = 0x1B;
constexpr unsigned char kBel = 0x07;
constexpr unsigned char kStringTerminator = 0x9C;
// A sequence is kept to 32 bytes: ESC, [ or O, and 30 of parameters and intermediates.
constexpr std::size_t kLongestParameters = 30;
constexpr int kCtrl = 5;

Key key(Kind kind, int value = 0) {
  return {kind, value};
}
Key other() {
  return key(Kind::other);
}

// The numbers of a parameter string like "1;5"; an empty number counts as 1. False when the
// string holds anything but digits and separators (private markers, sub-parameters).
bool parse_parameters(std::string_view text, int (&numbers)[2], int& count) {
  numbers[0] = numbers[1] = 1;
  count = 0;
  int value = -1;
  for (std::size_t i = 0; i <= text.size(); ++i) {
    if (i == text.size() || text[i] == ';') {
      if (count < 2 && value >= 0) numbers[count] = value;
      ++count;
      value = -1;
    } else if (text[i] >= '0' && text[i] <= '9') {
      value = (value < 0 ? 0 : value) * 10 + (text[i] - '0');
      if (value > 9999) return false;
    } else {
      return false;
    }
  }
  if (text.empty()) count = 0;
  return true;
}

// The plain key behind a ~ number, or other.
Key tilde_key(int n) {
  switch (n) {
    case 1:
    case 7:
      return key(Kind::home);
    case 2:
      return key(Kind::insert);
    case 3:
      return key(Kind::del);
    case 4:
    case 8:
      return key(Kind::end);
    case 5:
      return key(Kind::page_up);
    case 6:
      return key(Kind::page_down);
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
      return key(Kind::function, n - 10);
    case 17:
    case 18:
    case 19:
    case 20:
    case 21:
      return key(Kind::function, n - 11);
    case 23:
    case 24:
      return key(Kind::function, n - 12);
    default:
      return other();
  }
}

// A key with a sequence's modifier parameter: 1 plus the bits of Shift (1), Alt (2), Ctrl (4)
// and Meta (8). Meta, or a number out of that range, makes a key that gives no character.
Key with_modifier(Key plain, int modifier) {
  if (modifier == 1) return plain;
  if (modifier < 2 || modifier > 8) return other();
  const int held = modifier - 1;
  return with_modifiers(plain, (held & 1) != 0, (held & 4) != 0, (held & 2) != 0);
}

// The key of a letter-final sequence (CSI or SS3): arrows, Home, End, F1-F4.
Key letter_key(char final) {
  switch (final) {
    case 'A':
      return key(Kind::up);
    case 'B':
      return key(Kind::down);
    case 'C':
      return key(Kind::right);
    case 'D':
      return key(Kind::left);
    case 'H':
      return key(Kind::home);
    case 'F':
      return key(Kind::end);
    case 'P':
    case 'Q':
    case 'R':
    case 'S':
      return key(Kind::function, final - 'P' + 1);
    default:
      return other();
  }
}

// ESC [ parameters intermediates final.
Key decode_csi(std::string_view body, char final) {
  int numbers[2];
  int count = 0;
  if (!parse_parameters(body, numbers, count)) return other();
  if (final == 'Z') return key(Kind::shift_tab);
  if (final == '~') return with_modifier(tilde_key(numbers[0]), count >= 2 ? numbers[1] : 1);
  if (final == '$' || final == '^' || final == '@') {
    if (count != 1) return other();
    const int modifier = final == '$' ? 2 : final == '^' ? kCtrl : 6;
    return with_modifier(tilde_key(numbers[0]), modifier);
  }
  // Letter keys carry "1" as their first number when a modifier follows.
  if (count >= 1 && numbers[0] != 1) return other();
  return with_modifier(letter_key(final), count >= 2 ? numbers[1] : 1);
}

// ESC O parameters final. Some terminals put a bare modifier between O and the letter.
Key decode_ss3(std::string_view body, char final) {
  int numbers[2];
  int count = 0;
  if (!parse_parameters(body, numbers, count)) return other();
  switch (final) {
    case 'c':
      return key(Kind::ctrl_right);
    case 'd':
      return key(Kind::ctrl_left);
    default:
      break;
  }
  const int modifier = count == 0 ? 1 : numbers[count >= 2 ? 1 : 0];
  return with_modifier(letter_key(final), modifier);
}

// The character of a complete UTF-8 sequence, as its code page 437 byte.
Key decode_utf8(std::string_view bytes) {
  const auto lead = static_cast<unsigned char>(bytes[0]);
  char32_t code = bytes.size() == 2 ? lead & 0x1F : bytes.size() == 3 ? lead & 0x0F : lead & 0x07;
  for (std::size_t i = 1; i < bytes.size(); ++i) {
    code = (code << 6) | (static_cast<unsigned char>(bytes[i]) & 0x3F);
  }
  constexpr char32_t kLowest[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLowest[bytes.size()] || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF) {
    return other();
  }
  const auto byte = unicode_to_cp437(code);
  return byte ? byte_key(*byte) : key(Kind::unmappable_char, static_cast<int>(code));
}

std::size_t utf8_length(unsigned char lead) {
  if (lead >= 0xC2 && lead <= 0xDF) return 2;
  if (lead >= 0xE0 && lead <= 0xEF) return 3;
  if (lead >= 0xF0 && lead <= 0xF4) return 4;
  return 0;
}

// The letter after ESC that begins a string: OSC, DCS, APC, PM, SOS.
bool begins_string(unsigned char letter) {
  return letter == ']' || letter == 'P' || letter == '_' || letter == '^' || letter == 'X';
}

// The 8-bit form of the same.
bool is_string_introducer(unsigned char byte) {
  return byte == 0x9D || byte == 0x90 || byte == 0x9F || byte == 0x9E || byte == 0x98;
}

}  // namespace

std::vector<Key> KeyDecoder::feed(std::uint8_t byte) {
  std::vector<Key> keys;
  for (Next next = Next::again; next == Next::again;) {
    switch (state_) {
      case State::idle:
        next = from_idle(byte, keys);
        break;
      case State::escape:
        next = from_escape(byte, keys);
        break;
      case State::csi:
      case State::ss3:
        next = from_sequence(byte, keys);
        break;
      case State::linux_function:
        next = from_linux_function(byte, keys);
        break;
      case State::utf8:
        next = from_utf8(byte, keys);
        break;
      case State::string:
        next = from_string(byte);
        break;
      case State::string_escape:
        next = from_string_escape(byte);
        break;
    }
  }
  return keys;
}

KeyDecoder::Next KeyDecoder::from_idle(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == kEsc) {
    state_ = State::escape;
  } else if (utf8_length(byte) != 0) {
    state_ = State::utf8;
    bytes_.assign(1, static_cast<char>(byte));
  } else if (is_string_introducer(byte)) {
    begin_string(0);
  } else if (byte == 0x7F) {
    keys.push_back(byte_key(0x08));  // Backspace, as most terminals send it
  } else if (byte < 0x80) {
    keys.push_back(byte_key(byte));
  } else {
    keys.push_back(other());
  }
  return Next::done;
}

KeyDecoder::Next KeyDecoder::from_escape(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte == '[' || byte == 'O') {
    state_ = byte == '[' ? State::csi : State::ss3;
    bytes_.clear();
  } else if (begins_string(byte)) {
    begin_string(static_cast<char>(byte));
  } else if (byte == kEsc) {
    keys.push_back(byte_key(kEsc));  // the first Esc stood alone; the second may begin more
  } else if (byte < 0x80) {
    keys.push_back(key(Kind::alt_char, byte));
    state_ = State::idle;
  } else {
    keys.push_back(byte_key(kEsc));
    state_ = State::idle;
    return Next::again;
  }
  return Next::done;
}

KeyDecoder::Next KeyDecoder::from_sequence(std::uint8_t byte, std::vector<Key>& keys) {
  const bool csi = state_ == State::csi;
  if (csi && bytes_.empty() && byte == '[') {
    state_ = State::linux_function;
    return Next::done;
  }
  if ((byte >= 0x40 && byte <= 0x7E) || (csi && byte == '$')) {
    keys.push_back(csi ? decode_csi(bytes_, static_cast<char>(byte))
                       : decode_ss3(bytes_, static_cast<char>(byte)));
    state_ = State::idle;
    return Next::done;
  }
  if (byte >= 0x20 && byte <= 0x3F) {
    // Parameters and intermediates; an overlong sequence is kept short and decodes as other.
    if (bytes_.size() < kLongestParameters)
      bytes_.push_back(static_cast<char>(byte));
    else
      bytes_.back() = '!';
    return Next::done;
  }
  keys.push_back(other());  // broken off by a control byte or a non-ASCII byte
  state_ = State::idle;
  return Next::again;
}

KeyDecoder::Next KeyDecoder::from_linux_function(std::uint8_t byte, std::vector<Key>& keys) {
  state_ = State::idle;
  if (byte >= 0x20 && byte < 0x7F) {
    keys.push_back(byte >= 'A' && byte <= 'E' ? key(Kind::function, byte - 'A' + 1) : other());
    return Next::done;
  }
  keys.push_back(other());
  return Next::again;
}

KeyDecoder::Next KeyDecoder::from_utf8(std::uint8_t byte, std::vector<Key>& keys) {
  if (byte < 0x80 || byte > 0xBF) {
    keys.push_back(other());
    state_ = State::idle;
    return Next::again;
  }
  bytes_.push_back(static_cast<char>(byte));
  if (bytes_.size() == utf8_length(static_cast<unsigned char>(bytes_[0]))) {
    keys.push_back(decode_utf8(bytes_));
    state_ = State::idle;
  }
  return Next::done;
}

void KeyDecoder::begin_string(char letter) {
  state_ = State::string;
  string_letter_ = letter;
  string_text_ = false;
  string_utf8_ = 0;
}

KeyDecoder::Next KeyDecoder::from_string(std::uint8_t byte) {
  const bool eight_bit = string_letter_ == 0;
  if (byte == kBel || (byte == kStringTerminator && (eight_bit || string_utf8_ == 0))) {
    state_ = State::idle;
    return Next::done;
  }
  string_text_ = true;
  if (byte == kEsc) {
    state_ = State::string_escape;
  } else if (string_utf8_ > 0 && byte >= 0x80 && byte <= 0xBF) {
    --string_utf8_;
  } else {
    const std::size_t length = utf8_length(byte);
    string_utf8_ = length == 0 ? 0 : static_cast<int>(length) - 1;
  }
  return Next::done;
}

KeyDecoder::Next KeyDecoder::from_string_escape(std::uint8_t byte) {
  if (byte == '\\') {  // ST: the string is over
    state_ = State::idle;
    return Next::done;
  }
  // Any other Esc breaks the string off and begins a sequence of its own.
  state_ = State::escape;
  return Next::again;
}

std::vector<Key> KeyDecoder::timeout() {
  std::vector<Key> keys;
  switch (state_) {
    case State::idle:
      return keys;
    case State::escape:
      keys.push_back(byte_key(kEsc));
      break;
    case State::csi:
    case State::ss3:
      // Alt-[ and Alt-O, typed as such; a sequence cut short is some other key.
      if (bytes_.empty()) {
        keys.push_back(key(Kind::alt_char, state_ == State::csi ? '[' : 'O'));
      } else {
        keys.push_back(other());
      }
      break;
    case State::string:
    case State::string_escape:
      // A string cut short: what came of it is skipped like the whole. Before any text, Esc and
      // its letter were Alt-], Alt-P ... typed as such.
      if (string_text_) break;
      keys.push_back(string_letter_ != 0 ? key(Kind::alt_char, string_letter_) : other());
      break;
    case State::linux_function:
    case State::utf8:
      keys.push_back(other());
      break;
  }
  state_ = State::idle;
  return keys;
}

Key with_modifiers(Key plain, bool shift, bool ctrl, bool alt) {
  if (!shift && !ctrl && !alt) return plain;
  if (plain.kind == Key::Kind::function) return {Key::Kind::modified_function, plain.value};
  if (!ctrl || shift || alt) return {Key::Kind::other, 0};
  switch (plain.kind) {
    case Key::Kind::left:
      return {Key::Kind::ctrl_left, 0};
    case Key::Kind::right:
      return {Key::Kind::ctrl_right, 0};
    case Key::Kind::home:
      return {Key::Kind::ctrl_home, 0};
    case Key::Kind::end:
      return {Key::Kind::ctrl_end, 0};
    case Key::Kind::page_up:
      return {Key::Kind::ctrl_page_up, 0};
    case Key::Kind::page_down:
      return {Key::Kind::ctrl_page_down, 0};
    default:
      return {Key::Kind::other, 0};
  }
}

}  // namespace tally
