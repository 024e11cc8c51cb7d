// The 80 x 25 console model: the waiting cursor of a full line, scrolling of the top 24 rows,
// clearing and colours.

#include <gtest/gtest.h>

#include <string>

#include "shared/screen.h"

namespace tally {
namespace {

// The cast keeps bytes above 127 positive where char is signed.
void put_text(Screen& screen, const std::string& text) {
  for (char ch : text) screen_put(screen, static_cast<std::uint8_t>(ch));
}

// The text must be at most 80 characters: the subtraction is unsigned and would wrap for a longer
// one.
std::string padded(const std::string& text) {
  return text + std::string(kScreenColumns - text.size(), ' ');
}

TEST(ScreenModel, StartsBlankInLightGreyOnBlack) {
  Screen screen;
  EXPECT_EQ(screen.row, 0);
  EXPECT_EQ(screen.column, 0);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      const Cell& cell = cell_at(screen, row, column);
      ASSERT_EQ(cell.ch, ' ');
      ASSERT_EQ(foreground_of(cell.attribute), 7);
      ASSERT_EQ(background_of(cell.attribute), 0);
      ASSERT_FALSE(blinking(cell.attribute));
    }
  }
}

// Column 80 is one past the last cell: the wrap is put off until the next character, which lands
// in column 0 of row 1 and leaves the cursor at column 1.
TEST(ScreenModel, FullLineKeepsCursorWaitingUntilNextCharacter) {
  Screen screen;
  put_text(screen, std::string(kScreenColumns, 'x'));
  EXPECT_EQ(screen.row, 0);
  EXPECT_EQ(screen.column, 80);
  EXPECT_EQ(row_text(screen, 1), padded(""));

  screen_put(screen, 'y');
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.column, 1);
  EXPECT_EQ(row_text(screen, 1), padded("y"));
}

// The line end takes the cursor from the waiting column 80 to row 1 and no further. Had the 80th
// character wrapped at once, the same line end would have gone on to row 2 and left row 1 empty.
TEST(ScreenModel, LineEndAfterEightyCharactersLeavesNoEmptyLine) {
  Screen screen;
  put_text(screen, std::string(kScreenColumns, 'x'));
  screen_line_end(screen);
  put_text(screen, "next");
  EXPECT_EQ(row_text(screen, 0), std::string(kScreenColumns, 'x'));
  EXPECT_EQ(row_text(screen, 1), padded("next"));
  EXPECT_EQ(screen.row, 1);
  EXPECT_EQ(screen.column, 4);
}

class ScreenScrolling : public ::testing::Test {
 protected:
  // Rows 0 to 23 carry "row N"; the bottom row carries a marker in white.
  void SetUp() override {
    for (int row = 0; row < kScrollRows; ++row) {
      // The rows are reached by cursor moves, not line ends, because a line end on row 23 would
      // scroll the rows just written.
      screen_move_cursor(screen, row, 0);
      put_text(screen, "row " + std::to_string(row));
    }
    screen_set_foreground(screen, 15);
    screen_set(screen, 24, 0, '*');
    // Column 6 is just after "row 23", so 74 more characters fill the row. The colour set next,
    // 12, differs from the marker's 15 and the rows' 7, so a cell with the wrong colour shows.
    screen_move_cursor(screen, 23, 6);
    screen_set_foreground(screen, 12);
  }

  // Checks rows 0 to 22 and the bottom row; row 23, the new one, is left to the caller. Cell 1 of
  // row 24 must still be grey, which shows that the scroll did not recolour the bottom row.
  void expect_scrolled_once() {
    for (int row = 0; row < kScrollRows - 1; ++row) {
      EXPECT_EQ(row_text(screen, row), padded("row " + std::to_string(row + 1))) << "row " << row;
    }
    EXPECT_EQ(row_text(screen, 24), padded("*"));
    EXPECT_EQ(cell_at(screen, 24, 0).attribute, make_attribute(15, 0, false));
    EXPECT_EQ(cell_at(screen, 24, 1).attribute, make_attribute(7, 0, false));
  }

  Screen screen;
};

TEST_F(ScreenScrolling, LineEndOnRow24ScrollsTopRowsOnly) {
  screen_line_end(screen);
  expect_scrolled_once();
  EXPECT_EQ(row_text(screen, 23), padded(""));
  // The new row takes the colours in force at the scroll.
  for (int column = 0; column < kScreenColumns; ++column) {
    ASSERT_EQ(cell_at(screen, 23, column).attribute, make_attribute(12, 0, false));
  }
  EXPECT_EQ(screen.row, 23);
  EXPECT_EQ(screen.column, 0);
}

TEST_F(ScreenScrolling, CharacterAfterFullLastRowScrolls) {
  // 74 dashes take the cursor from column 6 to 80 without scrolling; the scroll comes with the z.
  put_text(screen, std::string(kScreenColumns - 6, '-'));
  EXPECT_EQ(screen.column, 80);
  screen_put(screen, 'z');
  // Row 22 now holds the former row 23, completed by the dashes.
  for (int row = 0; row < kScrollRows - 2; ++row) {
    EXPECT_EQ(row_text(screen, row), padded("row " + std::to_string(row + 1))) << "row " << row;
  }
  EXPECT_EQ(row_text(screen, 22), "row 23" + std::string(kScreenColumns - 6, '-'));
  EXPECT_EQ(row_text(screen, 23), padded("z"));
  EXPECT_EQ(row_text(screen, 24), padded("*"));
  EXPECT_EQ(screen.row, 23);
  EXPECT_EQ(screen.column, 1);
}

TEST(ScreenModel, ClearFillsEveryRowInCurrentColours) {
  Screen screen;
  put_text(screen, "old text");
  // A mark in the last cell, on the row that scrolling leaves alone, shows that clearing covers
  // row 24 too.
  screen_set(screen, 24, 79, '#');
  // Set as a whole because screen_set_foreground leaves the background as it is.
  screen.attribute = make_attribute(14, 1, false);
  screen_clear(screen);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int column = 0; column < kScreenColumns; ++column) {
      ASSERT_EQ(cell_at(screen, row, column), (Cell{' ', make_attribute(14, 1, false)}))
          << row << "," << column;
    }
  }
  EXPECT_EQ(screen.row, 0);
  EXPECT_EQ(screen.column, 0);
}

// Numbers from 16 to 31 mean the colour 16 lower, blinking: 28 is colour 12 with blinking, 31 is
// 15.
TEST(ScreenModel, ForegroundNumbersAndBlinking) {
  struct Row {
    const char* what;
    int foreground;
    int expect_colour;
    bool expect_blink;
  };
  const Row rows[] = {
      {"black", 0, 0, false},           {"white", 15, 15, false},
      {"blinking black", 16, 0, true},  {"blinking light red", 28, 12, true},
      {"blinking white", 31, 15, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Screen screen;
    // Starts from a background other than black, so that losing it would show.
    screen.attribute = make_attribute(3, 5, false);
    screen_set_foreground(screen, row.foreground);
    screen_put(screen, 'A');
    const std::uint8_t attribute = cell_at(screen, 0, 0).attribute;
    EXPECT_EQ(foreground_of(attribute), row.expect_colour);
    EXPECT_EQ(blinking(attribute), row.expect_blink);
    EXPECT_EQ(background_of(attribute), 5);  // the background is never changed
  }
}

// Where the text ends, for the cursor left below it: the cursor's row counts once it has left
// column 0, the rows in use always, and below the last row is past the screen.
TEST(ScreenModel, RowBelowTheLastRowWritten) {
  struct Case {
    int row, column, used_rows, below;
  };
  // The larger of the two rows wins: row 12, column 80 with 4 rows in use gives 13, as 12 + 1 is
  // more than 4, while row 3, column 0 with 10 in use gives 10.
  const Case cases[] = {
      {3, 0, 0, 3}, {3, 5, 0, 4}, {3, 0, 10, 10}, {12, 80, 4, 13}, {24, 10, 0, 25}, {24, 0, 25, 25},
  };
  for (const Case& c : cases) {
    Screen screen;
    screen.row = c.row;
    screen.column = c.column;
    EXPECT_EQ(row_below(screen, c.used_rows), c.below)
        << "row " << c.row << " column " << c.column << " used " << c.used_rows;
  }
}

}  // namespace
}  // namespace tally
