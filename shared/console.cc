#include "shared/console.h"

#include <algorithm>

namespace tally {
namespace {

// Tells the presenter of the top row as a scroll takes it away.
class ScrollWatch : public RowLeaving {
 public:
  explicit ScrollWatch(Console& console) : console_(console) {}
  void row_leaving(const Screen& screen) override {
    if (console_.presenter != nullptr) console_.presenter->row_departed(row_text(screen, 0));
    console_.used_rows = std::max(0, console_.used_rows - 1);
  }

 private:
  Console& console_;
};

void note_row_used(Console& console, int row) {
  console.used_rows = std::max(console.used_rows, row + 1);
}

ConsoleUpdate update_of(const Console& console) {
  return {console.pending_bells, console.used_rows};
}

}  // namespace

void console_put(Console& console, std::string_view bytes) {
  // Every byte is stored as it stands, control bytes too: the presenter shows each as its glyph,
  // so only a line end ever moves output to another line.
  ScrollWatch watch(console);
  for (char byte : bytes) {
    screen_put(console.screen, static_cast<std::uint8_t>(byte), &watch);
    note_row_used(console, console.screen.row);
  }
}

void console_new_line(Console& console) {
  ScrollWatch watch(console);
  screen_line_end(console.screen, &watch);
}

void console_set_cell(Console& console, int row, int column, std::uint8_t ch) {
  screen_set(console.screen, row, column, ch);
  note_row_used(console, row);
}

void console_scroll(Console& console) {
  ScrollWatch watch(console);
  screen_scroll(console.screen, &watch);
}

void console_move_cursor(Console& console, int row, int column, CursorShape shape) {
  screen_move_cursor(console.screen, row, column);
  console.screen.cursor_shape = shape;
}

void console_set_foreground(Console& console, int foreground) {
  screen_set_foreground(console.screen, foreground);
}

void console_set_background(Console& console, int background) {
  screen_set_background(console.screen, background);
}

void console_write(Console& console, std::string_view bytes) {
  console_put(console, bytes);
  console_present(console);
}

void console_line_end(Console& console) {
  console_new_line(console);
  console_present(console);
}

void console_bell(Console& console) {
  ++console.pending_bells;
  console_present(console);
}

void console_clear(Console& console) {
  if (console.presenter != nullptr) {
    for (int row = 0; row < console.used_rows; ++row)
      console.presenter->row_departed(row_text(console.screen, row));
  }
  screen_clear(console.screen);
  console.used_rows = 0;
  console_present(console);
}

int console_column(const Console& console) {
  return console.screen.column;
}

void console_present(Console& console) {
  if (console.presenter == nullptr) return;
  console.presenter->present(console.screen, update_of(console));
  console.pending_bells = 0;
}

void console_finish(Console& console) {
  if (console.presenter == nullptr) return;
  console.presenter->finish(console.screen, update_of(console));
  console.pending_bells = 0;
}

}  // namespace tally
