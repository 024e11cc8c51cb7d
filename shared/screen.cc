#include "shared/screen.h"

#include <algorithm>

namespace tally {
namespace {

Cell blank_cell(const Screen& screen) {
  return Cell{' ', screen.attribute};
}

}  // namespace

Cell& cell_at(Screen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>(row * kScreenColumns + column)];
}

const Cell& cell_at(const Screen& screen, int row, int column) {
  return screen.cells[static_cast<std::size_t>(row * kScreenColumns + column)];
}

std::string row_text(const Screen& screen, int row) {
  std::string text(kScreenColumns, ' ');
  for (int column = 0; column < kScreenColumns; ++column) {
    text[static_cast<std::size_t>(column)] = static_cast<char>(cell_at(screen, row, column).ch);
  }
  return text;
}

void screen_put(Screen& screen, std::uint8_t ch, RowLeaving* leaving) {
  // A full line keeps the cursor waiting at its end; only the next character moves it on, so
  // that a line end right after the 80th character does not leave an empty line.
  if (screen.column >= kScreenColumns) screen_line_end(screen, leaving);
  cell_at(screen, screen.row, screen.column) = Cell{ch, screen.attribute};
  ++screen.column;
}

void screen_line_end(Screen& screen, RowLeaving* leaving) {
  screen.column = 0;
  if (screen.row >= kScrollRows - 1) {
    screen_scroll(screen, leaving);
    screen.row = kScrollRows - 1;
  } else {
    ++screen.row;
  }
}

void screen_scroll(Screen& screen, RowLeaving* leaving) {
  if (leaving != nullptr) leaving->row_leaving(screen);
  // Only rows 0 to 23 take part; the bottom row is left as it is.
  auto first = screen.cells.begin();
  std::copy(first + kScreenColumns, first + kScrollRows * kScreenColumns, first);
  std::fill(first + (kScrollRows - 1) * kScreenColumns, first + kScrollRows * kScreenColumns,
            blank_cell(screen));
}

void screen_clear(Screen& screen) {
  screen.cells.fill(blank_cell(screen));
  screen.row = 0;
  screen.column = 0;
}

void screen_set(Screen& screen, int row, int column, std::uint8_t ch) {
  cell_at(screen, row, column) = Cell{ch, screen.attribute};
}

void screen_move_cursor(Screen& screen, int row, int column) {
  screen.row = std::clamp(row, 0, kScreenRows - 1);
  screen.column = std::clamp(column, 0, kScreenColumns);
}

void screen_set_foreground(Screen& screen, int foreground) {
  const bool blink = foreground >= 16;
  screen.attribute = make_attribute(foreground & 0x0F, background_of(screen.attribute), blink);
}

void screen_set_background(Screen& screen, int background) {
  screen.attribute =
      make_attribute(foreground_of(screen.attribute), background, blinking(screen.attribute));
}

int row_below(const Screen& screen, int used_rows) {
  const int cursor_row = screen.column > 0 ? screen.row + 1 : screen.row;
  return std::min(std::max(cursor_row, used_rows), kScreenRows);
}

}  // namespace tally
