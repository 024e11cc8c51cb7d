/*
 * Checks the table between code page 437 bytes, their UTF-8 glyphs and their Unicode code points
 * in both directions. A fixed sample pins single entries, a sweep over the bytes from 1 up
 * requires that no code point repeats and each maps back to its byte, and a last test covers
 * characters the page lacks.
 */
#include "shared/cp437.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace tally {
namespace {

struct GlyphRow {
  const char* what;
  std::uint8_t byte;
  const char* utf8;
};

TEST(Cp437, GlyphsOfSelectedBytes) {
  const GlyphRow rows[] = {
      {"nul shows as a blank", 0x00, " "},
      {"smiling face", 0x01, "\u263A"},
      {"bell byte is a bullet", 0x07, "\u2022"},
      {"backspace byte", 0x08, "\u25D8"},
      {"carriage return byte is a note", 0x0D, "\u266A"},
      {"escape byte is a left arrow", 0x1B, "\u2190"},
      {"unit separator", 0x1F, "\u25BC"},
      {"blank", 0x20, " "},
      {"letter", 0x41, "A"},
      {"tilde", 0x7E, "~"},
      {"delete byte is a house", 0x7F, "\u2302"},
      {"C cedilla", 0x80, "\u00C7"},
      {"peseta", 0x9E, "\u20A7"},
      {"light shade", 0xB0, "\u2591"},
      {"box vertical", 0xB3, "\u2502"},
      {"box double down right", 0xC9, "\u2554"},
      {"box double horizontal", 0xCD, "\u2550"},
      {"full block", 0xDB, "\u2588"},
      {"sharp s", 0xE1, "\u00DF"},
      {"micro", 0xE6, "\u00B5"},
      {"square root", 0xFB, "\u221A"},
      {"black square", 0xFE, "\u25A0"},
      {"no-break space", 0xFF, "\u00A0"},
  };
  for (const GlyphRow& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(std::string(cp437_glyph_utf8(row.byte)), row.utf8);
  }
}

// No byte may reach a terminal as a control character, and the way back must be unambiguous.
TEST(Cp437, EveryGlyphIsPrintableDistinctAndMapsBack) {
  std::set<char32_t> seen;
  // Byte 0 is left out because it shares its blank glyph with 0x20, so it can be neither distinct
  // nor mapped back.
  for (int b = 1; b < 256; ++b) {
    SCOPED_TRACE(b);
    const std::string_view utf8 = cp437_glyph_utf8(static_cast<std::uint8_t>(b));
    ASSERT_FALSE(utf8.empty());
    for (unsigned char c : utf8) {
      EXPECT_GE(c, 0x20);
      EXPECT_NE(c, 0x7F);
    }
    const char32_t code = cp437_to_unicode(static_cast<std::uint8_t>(b));
    EXPECT_TRUE(seen.insert(code).second);
    // U+0085, for example, is C2 85 in UTF-8, bytes the loop above lets through, so the code point
    // is tested too. 0xFF gives U+00A0, just past the range.
    EXPECT_FALSE(code >= 0x80 && code < 0xA0);  // C1 controls
    EXPECT_EQ(unicode_to_cp437(code), std::optional<std::uint8_t>(b));
  }
}

TEST(Cp437, ReverseLookupOfCharactersOutsideThePage) {
  // Two bytes show a blank, 0x00 and 0x20; the reverse lookup must settle on 0x20.
  EXPECT_EQ(unicode_to_cp437(U' '), std::optional<std::uint8_t>(0x20));
  EXPECT_EQ(unicode_to_cp437(U'\u20AC'), std::nullopt);  // euro sign
  EXPECT_EQ(unicode_to_cp437(U'\u00E3'), std::nullopt);  // a tilde
  EXPECT_EQ(unicode_to_cp437(U'\U0001F600'), std::nullopt);
}

}  // namespace
}  // namespace tally
