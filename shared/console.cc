#include "shared/console.h"

namespace tally {

void console_write(Console& console, std::string_view bytes) {
  // Every byte is stored as it stands, control bytes too: the presenter shows each as its glyph,
  // so only console_line_end ever moves output to another line.
  for (char byte : bytes) screen_put(console.screen, static_cast<std::uint8_t>(byte));
  console_present(console);
}

void console_line_end(Console& console) {
  screen_line_end(console.screen);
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
