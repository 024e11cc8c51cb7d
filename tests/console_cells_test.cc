// The screen model as Windows console cells: glyphs and colours.

#include "shared/console_cells.h"

#include <gtest/gtest.h>

#include <vector>

#include "shared/screen.h"

namespace tally {
namespace {

TEST(ConsoleCells, ColoursKeepTheirNumbersAndBlinkingIsSteady) {
  struct Row {
    int foreground;
    int background;
    bool blink;
    std::uint16_t attributes;  // blue 1, green 2, red 4, intensity 8; background times 16
  };
  // The foreground number is kept as it is and the background is added as its multiple of 16: 14
  // on 4 gives 4 * 16 + 14 = 78, which is 0x4E. Blinking sets no bit, so 13 on 5 is 0x5D although
  // the flag is set.
  const std::vector<Row> rows = {
      {7, 0, false, 0x07}, {15, 1, false, 0x1F}, {14, 4, false, 0x4E}, {4, 7, false, 0x74},
      {9, 0, true, 0x09},  {0, 7, true, 0x70},   {13, 5, true, 0x5D},  {8, 2, false, 0x28},
      {1, 0, false, 0x01}, {2, 0, false, 0x02},  {3, 6, false, 0x63},  {6, 3, false, 0x36},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.foreground);
    EXPECT_EQ(console_attribute(make_attribute(row.foreground, row.background, row.blink)),
              row.attributes);
  }
}

TEST(ConsoleCells, GlyphsOfCodePage437) {
  Screen screen;
  // The two arrays are paired by index and the loops run over this one, so a byte added here needs
  // its glyph at the same place below.
  const std::uint8_t bytes[] = {0x00, 0x01, 0x1A, 'A', 0x7F, 0x82, 0xB0, 0xC4, 0xDB, 0xE1, 0xFF};
  const char16_t glyphs[] = {u' ',      u'\u263A', u'\u2192', u'A',      u'\u2302', u'\u00E9',
                             u'\u2591', u'\u2500', u'\u2588', u'\u00DF', u'\u00A0'};
  for (std::size_t i = 0; i < sizeof bytes; ++i)
    cell_at(screen, 3, static_cast<int>(i)).ch = bytes[i];
  // The last cell of the screen, so it must come out as the last converted one; its blink flag is
  // lost there too.
  cell_at(screen, 24, 79) = {'Z', make_attribute(14, 1, true)};
  const ConsoleCells cells = console_cells(screen);
  for (std::size_t i = 0; i < sizeof bytes; ++i) {
    // Cells lie row after row, so column i of row 3 is found after three full rows.
    EXPECT_EQ(cells[3 * kScreenColumns + i].glyph, glyphs[i]) << i;
    EXPECT_EQ(cells[3 * kScreenColumns + i].attributes, 0x07);
  }
  EXPECT_EQ(cells[0], (ConsoleCell{u' ', 0x07}));
  EXPECT_EQ(cells.back(), (ConsoleCell{u'Z', 0x1E}));
}

TEST(ConsoleCells, BlockCursorIsLargerThanUnderlineWithinTheCell) {
  EXPECT_LT(console_cursor_size(CursorShape::underline), console_cursor_size(CursorShape::block));
  // Windows takes the cursor size as a percentage of the cell, from 1 to 100.
  EXPECT_GE(console_cursor_size(CursorShape::underline), 1u);
  EXPECT_LE(console_cursor_size(CursorShape::block), 100u);
}

}  // namespace
}  // namespace tally
