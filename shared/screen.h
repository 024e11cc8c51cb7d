#pragma once
/// The console as a model: an 80 x 25 text screen of cells, each a code page 437 byte and a PC
/// text attribute, with a cursor and the current colours. Plain code: no terminal is touched.
/// The programs change it only through the console (console.h), which tells its presenter.

#include <array>
#include <cstdint>
#include <string>

namespace tally {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;
inline constexpr int kScrollRows = 24;  // output scrolls within rows 0 to 23; row 24 only clears

/// Attribute byte as on the PC: bits 0-3 foreground, bits 4-6 background, bit 7 blinking.
inline constexpr std::uint8_t make_attribute(int foreground, int background, bool blink) {
  return static_cast<std::uint8_t>((foreground & 0x0F) | ((background & 0x07) << 4) |
                                   (blink ? 0x80 : 0));
}
inline constexpr int foreground_of(std::uint8_t attribute) {
  return attribute & 0x0F;
}
inline constexpr int background_of(std::uint8_t attribute) {
  return (attribute >> 4) & 0x07;
}
inline constexpr bool blinking(std::uint8_t attribute) {
  return (attribute & 0x80) != 0;
}

struct Cell {
  std::uint8_t ch = ' ';
  std::uint8_t attribute = make_attribute(7, 0, false);
  friend bool operator==(const Cell&, const Cell&) = default;
};

enum class CursorShape { underline, block };

struct Screen {
  std::array<Cell, kScreenColumns * kScreenRows> cells{};
  int row = 0;     // cursor row, 0 to 24
  int column = 0;  // cursor column, 0 to 80; 80 means the line is full and the cursor waits
  std::uint8_t attribute = make_attribute(7, 0, false);  // current colours
  CursorShape cursor_shape = CursorShape::underline;
};

/// Told of the top row just before a scroll takes it off the screen.
class RowLeaving {
 public:
  virtual void row_leaving(const Screen& screen) = 0;

 protected:
  ~RowLeaving() = default;
};

/// The cell at `row`, `column` (0-based).
Cell& cell_at(Screen& screen, int row, int column);
const Cell& cell_at(const Screen& screen, int row, int column);

/// The 80 bytes of one row.
std::string row_text(const Screen& screen, int row);

/// Shows `ch` at the cursor in the current colours and moves the cursor right. On a full line
/// the cursor first goes to the start of the next line, scrolling as a line end does.
void screen_put(Screen& screen, std::uint8_t ch, RowLeaving* leaving = nullptr);

/// Cursor to column 0 of the next line; on row 23 (and below) rows 0 to 23 scroll up one row and
/// the new row 23 is blank in the current colours.
void screen_line_end(Screen& screen, RowLeaving* leaving = nullptr);

/// Scrolls rows 0 to 23 up by one row; the new row 23 is blank in the current colours.
void screen_scroll(Screen& screen, RowLeaving* leaving = nullptr);

/// Fills all 25 rows with blanks in the current colours; cursor to row 0, column 0.
void screen_clear(Screen& screen);

/// Writes `ch` into one cell in the current colours without moving the cursor.
void screen_set(Screen& screen, int row, int column, std::uint8_t ch);

/// Puts the cursor at `row`, `column` (column 0 to 80).
void screen_move_cursor(Screen& screen, int row, int column);

/// Sets the current foreground: 0 to 15, or 16 to 31 for the same colours blinking.
void screen_set_foreground(Screen& screen, int foreground);

/// Sets the current background, 0 to 7; the foreground and blinking stay.
void screen_set_background(Screen& screen, int background);

/// The start of the row below the last row written, 0-based: below the cursor's row once it has
/// left column 0, and below the `used_rows` rows in use; kScreenRows when the text reaches the
/// last row.
int row_below(const Screen& screen, int used_rows);

}  // namespace tally
