#pragma once
/// The console: the screen model plus whoever shows it (a terminal renderer, a plain transcript,
/// or nobody in tests). Every change of the screen goes through these functions, so that every
/// change reaches the presenter. The functions that change the model only (put, new line, cell,
/// scroll, cursor, colour) leave the showing to a later console_present, so that one step of the
/// program reaches the terminal as one update; the others present at once.

#include <cstdint>
#include <string_view>

#include "shared/screen.h"

namespace tally {

/// What a presenter is told with the screen at each update.
struct ConsoleUpdate {
  int bells = 0;      // bells sounded since the last update
  int used_rows = 0;  // rows written since the last clear; the rows below them are blank
};

/// Shows the screen model somewhere.
class ConsolePresenter {
 public:
  virtual ~ConsolePresenter() = default;
  /// A row is leaving the screen (scrolled off the top, or cleared away): its 80 bytes.
  virtual void row_departed(std::string_view row_bytes) = 0;
  /// Brings the display up to date with `screen` (only what changed); sounds the bells.
  virtual void present(const Screen& screen, const ConsoleUpdate& update) = 0;
  /// Called once at every end of the program: the last transcript rows are written, and the
  /// terminal's own settings are restored, with the cursor below the last row written.
  virtual void finish(const Screen& screen, const ConsoleUpdate& update) = 0;
};

struct Console {
  Screen screen;  // read it freely; change it only through the functions below
  ConsolePresenter* presenter = nullptr;
  int used_rows = 0;      // rows written since the last clear
  int pending_bells = 0;  // bells sounded and not yet presented
};

/// Puts bytes at the cursor, each shown as its code page 437 glyph (control bytes included); a
/// full line wraps to the next, scrolling at the bottom.
void console_put(Console& console, std::string_view bytes);
/// Cursor to the start of the next line, scrolling at the bottom.
void console_new_line(Console& console);
/// Writes `ch` into one cell in the current colours without moving the cursor.
void console_set_cell(Console& console, int row, int column, std::uint8_t ch);
/// Scrolls rows 0 to 23 up by one row.
void console_scroll(Console& console);
/// Puts the cursor at `row`, `column` (column 0 to 80) with `shape`.
void console_move_cursor(Console& console, int row, int column, CursorShape shape);
/// Sets the foreground, 0 to 31.
void console_set_foreground(Console& console, int foreground);
/// Sets the background, 0 to 7.
void console_set_background(Console& console, int background);

/// console_put, then present.
void console_write(Console& console, std::string_view bytes);
/// console_new_line, then present.
void console_line_end(Console& console);
/// Sounds the bell.
void console_bell(Console& console);
/// Clears the screen in the current colours; cursor to the top left.
void console_clear(Console& console);
/// The console's column: the cursor's column counted from 0 (80 on a full line).
int console_column(const Console& console);
/// Brings the presenter up to date.
void console_present(Console& console);
/// Ends the presentation (see ConsolePresenter::finish).
void console_finish(Console& console);

}  // namespace tally
