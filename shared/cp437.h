#pragma once
/// Code page 437: the glyph every byte shows on the PC text screen, as Unicode and UTF-8, and the
/// way back from a typed Unicode character to its byte.

#include <cstdint>
#include <optional>
#include <string_view>

namespace tally {

/// The Unicode code point of the glyph of `byte`; 0x00 shows as a blank (U+0020), 0x01-0x1F and
/// 0x7F as their graphic glyphs, never as controls.
char32_t cp437_to_unicode(std::uint8_t byte);

/// The UTF-8 bytes of the glyph of `byte` (1 to 3 bytes, none below 0x20).
std::string_view cp437_glyph_utf8(std::uint8_t byte);

/// The byte whose glyph is `code_point`, or nullopt when no byte shows it. U+0020 gives 0x20.
std::optional<std::uint8_t> unicode_to_cp437(char32_t code_point);

}  // namespace tally
