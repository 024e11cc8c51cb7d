#include "tallymon/preview_text.h"

#include <gtest/gtest.h>

#include <string>

namespace tally {
namespace {

std::string text_of(std::string_view bytes, bool colors = false) {
  return preview_text(display_steps(bytes), colors);
}

const std::string kClear = std::string(kClearScreenMark) + "\n";
const std::string kPause = std::string(kPauseMark) + "\n";

// One line per screen row, the glyphs in UTF-8; the codes act and show nothing themselves.
TEST(PreviewText, RowsOfGlyphsWithMarksForClearAndPause) {
  struct Row {
    std::string bytes;
    std::string text;
  };
  const Row rows[] = {
      {"", ""},
      {"abc", "abc\n"},
      {"abc\r\n", "abc\n"},
      {"a\r\n\r\nb\n", "a\n\nb\n"},
      // Box-drawing bytes of code page 437: 0xDA 0xC4 0xBF, 0xB3.
      {"\xDA\xC4\xBF\r\n\xB3", "\u250C\u2500\u2510\n\u2502\n"},
      {"|11|17x|15y", "xy\n"},
      {"%CL|11|17\r\n\xC0", kClear + "\n" + "\u2514\n"},
      {"ab%PAcd\r\n", "ab\n" + kPause + "cd\n"},
      {"%PA\r\n", kPause + "\n"},
      {"abcd\rXY\r\n", "XYcd\n"},
      {std::string(80, 'a') + "\r\n", std::string(80, 'a') + "\n"},
      {std::string(81, 'a') + "\r\n", std::string(80, 'a') + "\na\n"},
      {std::string(160, 'b'), std::string(80, 'b') + "\n" + std::string(80, 'b') + "\n"},
      {"|1 |24", "|1 |24\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.bytes);
    EXPECT_EQ(text_of(row.bytes), row.text);
  }
}

// With colours each change of the PC colours is one SGR sequence (foreground 30-37 or 90-97,
// background 40-47, ANSI's order red-green-blue against the PC's blue-green-red), and a line
// that set one ends with the reset.
TEST(PreviewText, ColoursAsSgrWhenAsked) {
  EXPECT_EQ(text_of("a|11|17b|12c\r\n%PA", true),
            "\x1b[37;40ma\x1b[96;44mb\x1b[91;44mc\x1b[0m\n" + kPause);
  EXPECT_EQ(text_of("|01|22x|06|23y|08|16z", true),
            "\x1b[34;43mx\x1b[33;47my\x1b[90;40mz\x1b[0m\n");
  // A row without glyphs sets nothing.
  EXPECT_EQ(text_of("|14\r\n", true), "\n");
}

}  // namespace
}  // namespace tally
