#include "shared/console.h"

namespace tally {

void console_put(Console& console, std::string_view bytes) {
  // Every byte is stored as it stands, control bytes too: the presenter shows each as its glyph,
  // so only a line end ever moves output to another line.
  for (char byte : bytes) screen_put(console.screen, static_cast<std::uint8_t>(byte));
}

void console_new_line(Console& console) {
  screen_line_end(console.screen);
}

void console_set_cell(Console& console, int row, int column, std::uint8_t ch) {
  screen_set(console.screen, row, column, ch);
}

void console_scroll(Console& console) {
  screen_scroll(console.screen);
}

void console_move_cursor(Console& console, int row, int column, CursorShape shape) {
  screen_move_cursor(console.screen, row, column);
  console.screen.cursor_shape = shape;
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
  ++console.screen.pending_bells;
  console_present(console);
}

void console_clear(Console& console) {
  screen_clear(console.screen);
  console_present(console);
}

void console_set_foreground(Console& console, int foreground) {
  screen_set_foreground(console.screen, foreground);
}

int console_column(const Console& console) {
  return console.screen.column;
}

void console_present(Console& console) {
  if (console.presenter != nullptr) console.presenter->present(console.screen);
}

void console_finish(Console& console) {
  if (console.presenter != nullptr) console.presenter->finish(console.screen);
}

}  // namespace tally
