#include "shared/terminal_render.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace tally {
namespace {

void put_text(Screen& s, const std::string& text) {
  for (char c : text) screen_put(s, static_cast<std::uint8_t>(c));
}

// A question on row 4 in light green, the cursor after its prompt, as the dialog leaves it.
class RenderDiff : public ::testing::Test {
 protected:
  RenderDiff() {
    screen_set_foreground(shown, 10);
    screen_clear(shown);
    for (int i = 0; i < 3; ++i) screen_line_end(shown);
    put_text(shown, "Enter Your BBS Name : ");
  }
  Screen shown;
};

struct DiffRow {
  const char* what;
  std::function<void(Screen&)> change;
  std::string bytes;
};

TEST_F(RenderDiff, SmallChangesSendOnlyWhatChanged) {
  const DiffRow rows[] = {
      {"nothing changed", [](Screen&) {}, ""},
      {"one character typed at the cursor", [](Screen& s) { put_text(s, "M"); }, "M"},
      {"a character in a new colour",
       [](Screen& s) {
         screen_set_foreground(s, 12);
         put_text(s, "M");
       },
       "\x1b[91mM"},
      {"a blinking character",
       [](Screen& s) {
         screen_set_foreground(s, 12 + 16);
         put_text(s, "M");
       },
       "\x1b[5;91mM"},
      {"a new colour and nothing written", [](Screen& s) { screen_set_foreground(s, 1); },
       "\x1b[34m"},
      {"dark colours", [](Screen& s) { screen_set_foreground(s, 6); }, "\x1b[33m"},
      {"white", [](Screen& s) { screen_set_foreground(s, 15); }, "\x1b[97m"},
      {"dark grey", [](Screen& s) { screen_set_foreground(s, 8); }, "\x1b[90m"},
      {"an escape byte shows as its glyph", [](Screen& s) { put_text(s, "\x1b"); }, "\xE2\x86\x90"},
      {"a bell byte shows as its glyph", [](Screen& s) { put_text(s, "\x07"); }, "\xE2\x80\xA2"},
      {"a box character", [](Screen& s) { put_text(s, "\xB3"); }, "\xE2\x94\x82"},
      {"two characters with an unchanged blank between",
       [](Screen& s) {
         put_text(s, "a");
         screen_move_cursor(s, 3, 24);
         put_text(s, "c");
       },
       "a c"},
      // The cursor's place saved (ESC 7) and restored (ESC 8) is nearer than a move back; an
      // update this short is not hidden.
      {"a character elsewhere, cursor left in place",
       [](Screen& s) {
         const int row = s.row;
         const int column = s.column;
         screen_move_cursor(s, 10, 5);
         put_text(s, "z");
         screen_move_cursor(s, row, column);
       },
       "\x1b"
       "7\x1b[11;6Hz\x1b"
       "8"},
      {"the cursor moved, nothing drawn", [](Screen& s) { screen_move_cursor(s, 3, 0); }, "\r"},
      {"the cursor one to the left", [](Screen& s) { screen_move_cursor(s, 3, 21); }, "\b"},
      {"the cursor five to the left", [](Screen& s) { screen_move_cursor(s, 3, 17); }, "\x1b[5D"},
      {"a cursor waiting at column 80 shows in the last column",
       [](Screen& s) { screen_move_cursor(s, 5, 80); }, "\x1b[6;80H"},
      {"insert mode shows a block cursor", [](Screen& s) { s.cursor_shape = CursorShape::block; },
       "\x1b[1 q"},
  };
  for (const DiffRow& row : rows) {
    SCOPED_TRACE(row.what);
    Screen now = shown;
    row.change(now);
    EXPECT_EQ(render_screen(shown, now), row.bytes);
  }
}

TEST_F(RenderDiff, OneBellForEachBellSounded) {
  EXPECT_EQ(render_screen(shown, shown, {}, 1), "\a");
  EXPECT_EQ(render_screen(shown, shown, {}, 2), "\a\a");
  EXPECT_EQ(render_screen(shown, shown, {}, 0), "");
}

TEST_F(RenderDiff, BackspaceAtTheEndRedrawsOneBlank) {
  put_text(shown, "My");
  Screen now = shown;
  screen_move_cursor(now, 3, 23);
  screen_set(now, 3, 23, ' ');
  EXPECT_EQ(render_screen(shown, now), "\b \b");
}

TEST_F(RenderDiff, InsertedCharacterRedrawsTheRestAndReturns) {
  put_text(shown, "ac");
  Screen now = shown;
  screen_move_cursor(now, 3, 23);
  put_text(now, "bc");
  screen_move_cursor(now, 3, 24);
  now.cursor_shape = CursorShape::block;
  EXPECT_EQ(render_screen(shown, now), "\bbc\x1b[1 q\b");
}

TEST_F(RenderDiff, ShortestCursorMotion) {
  const struct {
    const char* what;
    int row;
    int column;
    std::string bytes;
  } rows[] = {
      {"to the start of the row", 3, 0, "\r"},   {"one row down", 4, 22, "\x1b[B"},
      {"three rows up", 0, 22, "\x1b[3A"},       {"far left on the row", 3, 2, "\x1b[20D"},
      {"right on the row", 3, 30, "\x1b[8C"},    {"elsewhere: absolute", 12, 40, "\x1b[13;41H"},
      {"a tie stays absolute", 4, 0, "\x1b[5H"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Screen now = shown;
    screen_move_cursor(now, row.row, row.column);
    EXPECT_EQ(render_screen(shown, now), row.bytes);
  }
}

// An answer "abcdefghij" after the prompt (columns 23 to 32) with the cursor on its "d": a
// character inserted or deleted there moves the rest of the row by one cell, which a terminal of
// 80 columns or more does itself with CSI @ and CSI P; where the width is not known, the moved
// cells are drawn.
TEST_F(RenderDiff, RowShiftedByInsertAndDeleteCharacter) {
  put_text(shown, "abcdefghij");
  screen_move_cursor(shown, 3, 25);
  const struct {
    const char* what;
    std::function<void(Screen&)> change;
    std::string shifted;
    std::string drawn;
  } rows[] = {
      {"a character inserted",
       [](Screen& s) {
         put_text(s, "Xdefghij");
         screen_move_cursor(s, 3, 26);
       },
       "\x1b[@X", "Xdefghij\x1b[7D"},
      {"the character under the cursor deleted",
       [](Screen& s) {
         put_text(s, "efghij ");
         screen_move_cursor(s, 3, 25);
       },
       "\x1b[P", "efghij \x1b[7D"},
      {"the character before the cursor deleted",
       [](Screen& s) {
         screen_move_cursor(s, 3, 24);
         put_text(s, "defghij ");
         screen_move_cursor(s, 3, 24);
       },
       "\b\x1b[P", "\bdefghij \x1b[8D"},
      {"a short tail is drawn again",
       [](Screen& s) {
         screen_move_cursor(s, 3, 29);
         put_text(s, "j ");
         screen_move_cursor(s, 3, 29);
       },
       "\x1b[4Cj \b\b", "\x1b[4Cj \b\b"},
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(row.what);
    Screen now = shown;
    row.change(now);
    for (const int columns : {80, 81, 100}) {
      RenderOptions options;
      options.terminal_columns = columns;
      EXPECT_EQ(render_screen(shown, now, options), row.shifted) << columns << " columns";
    }
    EXPECT_EQ(render_screen(shown, now), row.drawn);
  }
}

// The dialog's answer rows: the screen cleared in light grey, the prompt and the answer in light
// green. A blank shows only its background, so a delete leaves the light grey blank that comes
// in from the right (or the one pulled in from beyond column 80 on a wider terminal) where the
// model has a light green one, and sends nothing but the shift. Where the pen's background
// differs from a blank's, the pen is set first, so the blank that comes in is right.
TEST(RenderShift, BlanksDifferingInTheirForegroundOnlyAreNotDrawn) {
  Screen shown;
  screen_clear(shown);  // light grey on black
  screen_move_cursor(shown, 3, 0);
  screen_set_foreground(shown, 10);
  put_text(shown, "Enter Your BBS Name : abcdefghijklmnopqrstuvwxyz0123456789");
  screen_move_cursor(shown, 3, 40);
  Screen deleted = shown;
  put_text(deleted, std::string(row_text(shown, 3).substr(41, 17)) + " ");
  screen_move_cursor(deleted, 3, 40);
  Screen backspaced = shown;
  screen_move_cursor(backspaced, 3, 39);
  put_text(backspaced, std::string(row_text(shown, 3).substr(40, 18)) + " ");
  screen_move_cursor(backspaced, 3, 39);
  Screen blank_recoloured = shown;
  cell_at(blank_recoloured, 3, 70).attribute = make_attribute(12, 0, false);
  for (const int columns : {80, 100}) {
    SCOPED_TRACE(std::to_string(columns) + " columns");
    RenderOptions options;
    options.terminal_columns = columns;
    EXPECT_EQ(render_screen(shown, deleted, options), "\x1b[P");
    EXPECT_EQ(render_screen(shown, backspaced, options), "\b\x1b[P");
    EXPECT_EQ(render_screen(shown, blank_recoloured, options), "");
  }
  // A blank of another background, or blinking, looks different and is drawn.
  for (const std::uint8_t attribute : {make_attribute(7, 1, false), make_attribute(7, 0, true)}) {
    Screen now = shown;
    cell_at(now, 3, 70).attribute = attribute;
    EXPECT_NE(render_screen(shown, now), "");
  }
  // The row's blanks on blue: the pen on black is set to the blanks' colours before the delete on
  // 80 columns.
  Screen blue = shown;
  for (int c = 58; c < kScreenColumns; ++c)
    cell_at(blue, 3, c) = Cell{' ', make_attribute(7, 1, false)};
  Screen blue_deleted = blue;
  put_text(blue_deleted, std::string(row_text(shown, 3).substr(41, 17)));
  cell_at(blue_deleted, 3, 57) = Cell{' ', make_attribute(7, 1, false)};
  screen_move_cursor(blue_deleted, 3, 40);
  RenderOptions exact;
  exact.terminal_columns = 80;
  EXPECT_EQ(render_screen(blue, blue_deleted, exact), "\x1b[37;44m\x1b[P\x1b[92;40m");
}

TEST_F(RenderDiff, UnderlineCursorComesBackAfterInsertMode) {
  shown.cursor_shape = CursorShape::block;
  Screen now = shown;
  now.cursor_shape = CursorShape::underline;
  EXPECT_EQ(render_screen(shown, now), "\x1b[3 q");
  RenderOptions no_shapes;
  no_shapes.cursor_shapes = false;
  EXPECT_EQ(render_screen(shown, now, no_shapes), "");
}

TEST_F(RenderDiff, CharacterInTheLastColumnThenCursorWaits) {
  screen_move_cursor(shown, 6, 79);
  Screen now = shown;
  put_text(now, "X");  // the line is full: the cursor waits at column 80
  ASSERT_EQ(now.column, 80);
  // After a glyph in the last column the terminal's cursor is not trusted: it is placed again.
  // An update this short is not hidden.
  EXPECT_EQ(render_screen(shown, now), "X\x1b[7;80H");
}

// A line end on row 24 scrolls rows 1 to 24 up; the terminal scrolls them too instead of
// receiving 23 rows again, and row 25 is left alone.
TEST(RenderScroll, ScrollOfTheTopRowsUsesTheScrollRegion) {
  Screen shown;
  screen_clear(shown);
  for (int r = 0; r < kScrollRows; ++r) {
    screen_move_cursor(shown, r, 0);
    put_text(shown, std::string(static_cast<std::size_t>(r + 1), static_cast<char>('a' + r)));
  }
  Screen now = shown;
  screen_line_end(now);
  put_text(now, "new");
  std::string expected = "\x1b[?25l\x1b[1;24r\x1b[24H\n\x1b[r\x1b[24Hnew";
  expected += std::string(77, ' ');
  expected += "\x1b[24;4H\x1b[?25h";
  EXPECT_EQ(render_screen(shown, now), expected);
}

TEST(RenderFull, FullRepaintClearsAndDrawsEveryCell) {
  Screen now;
  screen_clear(now);
  put_text(now, "Hi");
  std::string expected = "\x1b[?25l\x1b[0m\x1b[H\x1b[2J\x1b[0;37;40mHi" + std::string(78, ' ');
  for (int r = 2; r <= kScreenRows; ++r)
    expected += "\x1b[" + std::to_string(r) + "H" + std::string(80, ' ');
  expected += "\x1b[3 q\x1b[1;3H\x1b[?25h";
  EXPECT_EQ(render_full_screen(now), expected);
}

// Skips CSI sequences (ESC [ parameters intermediates final); what is left is text.
std::string without_sequences(const std::string& bytes) {
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (bytes[i] == '\x1b' && i + 1 < bytes.size() && bytes[i + 1] == '[') {
      i += 2;
      while (i < bytes.size() && !(bytes[i] >= 0x40 && bytes[i] <= 0x7E)) ++i;
      continue;
    }
    text += bytes[i];
  }
  return text;
}

TEST(RenderFull, NoByteOfTheScreenReachesTheTerminalAsAControl) {
  Screen now;
  screen_clear(now);
  for (int b = 0; b < 256; ++b) put_text(now, std::string(1, static_cast<char>(b)));
  for (unsigned char c : without_sequences(render_full_screen(now))) {
    EXPECT_TRUE(c >= 0x20 && c != 0x7F) << static_cast<int>(c);
  }
}

TEST(RenderFull, BackgroundAndBlinkOnAResetPen) {
  Screen now;
  now.attribute = make_attribute(14, 1, true);
  screen_clear(now);
  const std::string bytes = render_full_screen(now);
  EXPECT_NE(bytes.find("\x1b[0;5;93;44m "), std::string::npos);
}

}  // namespace
}  // namespace tally
