#include "tallyset/keyboard_line.h"

#include <algorithm>
#include <cstddef>
#include <optional>

#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "tallyset/line_editor.h"

namespace tally {
namespace {

// Where the typed line sits on the screen and what of it the screen shows now. The line
// starts right after the prompt; `start_column` may be 80 when the prompt filled its row.
struct LineView {
  int start_row = 0;
  int start_column = 0;
  std::string shown;
};

struct Place {
  int row;
  int column;
};

// The cell of text position `index`.
Place cell_of(const LineView& view, std::size_t index) {
  const int linear = view.start_column + static_cast<int>(index);
  return {view.start_row + linear / kScreenColumns, linear % kScreenColumns};
}

// The screen cursor for the editor's cursor. At the end of a text that fills its last row the
// cursor waits at column 80 of that row, as the console's does after the 80th character, so
// that the line end of Enter moves down one row only.
Place cursor_of(const LineView& view, const LineEditor& editor) {
  const int linear = view.start_column + static_cast<int>(editor.cursor);
  if (editor.cursor == editor.text.size() && linear > 0 && linear % kScreenColumns == 0) {
    return {view.start_row + linear / kScreenColumns - 1, kScreenColumns};
  }
  return cell_of(view, editor.cursor);
}

std::size_t first_difference(const std::string& a, const std::string& b) {
  const auto [in_a, in_b] = std::mismatch(a.begin(), a.end(), b.begin(), b.end());
  return static_cast<std::size_t>(in_a - a.begin());
}

// Brings the screen up to date with the editor: scrolls when the text grows past the bottom
// row, rewrites only the cells from the first changed position on, blanks what a shorter text
// left behind, and places the cursor with the shape of the mode.
void show_line(Console& console, LineView& view, const LineEditor& editor) {
  const std::string& text = editor.text;
  if (!text.empty()) {
    while (cell_of(view, text.size() - 1).row > kScrollRows - 1) {
      console_scroll(console);
      --view.start_row;
    }
  }
  const std::size_t from = first_difference(view.shown, text);
  const std::size_t to = std::max(view.shown.size(), text.size());
  for (std::size_t index = from; index < to; ++index) {
    const Place place = cell_of(view, index);
    if (place.row < 0) continue;  // scrolled off the top; only a very long prompt gets here
    const char ch = index < text.size() ? text[index] : ' ';
    console_set_cell(console, place.row, place.column, static_cast<std::uint8_t>(ch));
  }
  view.shown = text;
  const Place cursor = cursor_of(view, editor);
  console_move_cursor(console, cursor.row, cursor.column,
                      editor.insert ? CursorShape::block : CursorShape::underline);
}

}  // namespace

std::string read_keyboard_line(Console& console, KeySource& keys, std::string_view prompt) {
  const Screen& screen = console.screen;
  console_move_cursor(console, screen.row, screen.column, CursorShape::underline);
  console_write(console, prompt);

  LineEditor editor;
  LineView view{screen.row, screen.column, {}};
  for (;;) {
    const std::optional<Key> key = keys.next_key();
    if (!key) raise_runtime_error_for(error::input_past_end, "the keyboard input ended");
    const EditResult result = feed(editor, *key);
    show_line(console, view, editor);
    if (result.bell) {
      console_bell(console);
    } else {
      console_present(console);
    }
    switch (result.outcome) {
      case EditOutcome::more:
        break;
      case EditOutcome::accept:
        console_line_end(console);
        return editor.text;
      case EditOutcome::interrupt:
        break_end(console, keys);
    }
  }
}

}  // namespace tally
