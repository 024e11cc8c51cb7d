#pragma once
/// Keys of the Windows console: a key event as the console reports it (the virtual key, the
/// character it types, the state of the Ctrl, Alt and Shift keys) turned into the same Key values
/// the terminal decoder gives for that key. Plain code: the numbers are the console's published
/// values, so the translation is tested on every platform.

#include <cstdint>
#include <optional>

#include "shared/key_decoder.h"

namespace tally {

/// One key event of the console (a KEY_EVENT_RECORD without its repeat count and scan code).
struct ConsoleKeyEvent {
  bool key_down = true;
  std::uint16_t virtual_key = 0;
  char16_t character = 0;  // UTF-16 unit the key types; 0 for none
  std::uint32_t control_state = 0;
};

/// The control-key state bits of a console key event.
namespace console_key_state {
inline constexpr std::uint32_t right_alt = 0x0001;
inline constexpr std::uint32_t left_alt = 0x0002;
inline constexpr std::uint32_t right_ctrl = 0x0004;
inline constexpr std::uint32_t left_ctrl = 0x0008;
inline constexpr std::uint32_t shift = 0x0010;
inline constexpr std::uint32_t num_lock = 0x0020;
inline constexpr std::uint32_t scroll_lock = 0x0040;
inline constexpr std::uint32_t caps_lock = 0x0080;
inline constexpr std::uint32_t enhanced = 0x0100;
}  // namespace console_key_state

/// Virtual key codes the translation tells apart.
namespace virtual_key {
inline constexpr std::uint16_t tab = 0x09;
inline constexpr std::uint16_t shift = 0x10;
inline constexpr std::uint16_t control = 0x11;
inline constexpr std::uint16_t menu = 0x12;  // Alt
inline constexpr std::uint16_t pause = 0x13;
inline constexpr std::uint16_t capital = 0x14;
inline constexpr std::uint16_t escape = 0x1B;
inline constexpr std::uint16_t prior = 0x21;  // Page Up
inline constexpr std::uint16_t next = 0x22;   // Page Down
inline constexpr std::uint16_t end = 0x23;
inline constexpr std::uint16_t home = 0x24;
inline constexpr std::uint16_t left = 0x25;
inline constexpr std::uint16_t up = 0x26;
inline constexpr std::uint16_t right = 0x27;
inline constexpr std::uint16_t down = 0x28;
inline constexpr std::uint16_t insert = 0x2D;
inline constexpr std::uint16_t del = 0x2E;
inline constexpr std::uint16_t left_windows = 0x5B;
inline constexpr std::uint16_t right_windows = 0x5C;
inline constexpr std::uint16_t apps = 0x5D;
inline constexpr std::uint16_t f1 = 0x70;
inline constexpr std::uint16_t f12 = 0x7B;
inline constexpr std::uint16_t f24 = 0x87;
inline constexpr std::uint16_t num_lock = 0x90;
inline constexpr std::uint16_t scroll = 0x91;
inline constexpr std::uint16_t left_shift = 0xA0;
inline constexpr std::uint16_t right_menu = 0xA5;
}  // namespace virtual_key

/// The key `event` gives, or nullopt for an event that is no key press of its own: a release,
/// and a press of Shift, Ctrl, Alt, the Windows keys or a lock key alone. A character typed with
/// Alt held and the number pad arrives with the release of Alt and counts as typed.
std::optional<Key> translate_console_key(const ConsoleKeyEvent& event);

}  // namespace tally
