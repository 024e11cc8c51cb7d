#include "shared/terminal_render.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>

#include "shared/cp437.h"

namespace tally {
namespace {

constexpr int kCells = kScreenColumns * kScreenRows;
constexpr int kLastColumn = kScreenColumns - 1;

// PC colour number 0-7 -> ANSI colour index (ANSI counts red-green-blue, the PC blue-green-red).
constexpr std::array<int, 8> kAnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7};

int foreground_code(std::uint8_t attribute) {
  const int f = foreground_of(attribute);
  return f < 8 ? 30 + kAnsiIndex[f] : 90 + kAnsiIndex[f - 8];
}

int background_code(std::uint8_t attribute) {
  return 40 + kAnsiIndex[background_of(attribute)];
}

const Cell& cell_of(const Screen& s, int row, int column) {
  return s.cells[static_cast<std::size_t>(row * kScreenColumns + column)];
}

// Where the terminal shows the model's cursor.
int shown_column(const Screen& s) {
  return s.column > kLastColumn ? kLastColumn : s.column;
}

// Builds the byte string and keeps track of the terminal's cursor and pen, so that moves and
// colour changes are sent only where the terminal's state differs from what the next cell needs.
class Painter {
 public:
  Painter(int row, int column, int pen) : row_(row), column_(column), pen_(pen) {}

  std::string& bytes() { return out_; }
  /// True when cells were drawn and the cursor was sent to another row or placed absolutely:
  /// the update is then drawn with the cursor hidden, so it never shows on its way. Steps along
  /// one row (a backspace over a character, a character inserted) need no hiding, which would
  /// cost more than the update itself.
  bool needs_hiding() const { return jumped_ && drew_; }
  void forget_cursor() { row_ = column_ = -1; }
  bool at(int row, int column) const { return row_ == row && column_ == column; }
  int row() const { return row_; }
  int column() const { return column_; }
  int pen() const { return pen_; }

  void move_to(int row, int column) {
    if (at(row, column)) return;
    const std::string motion = shortest_motion(row, column);
    if (row != row_ || motion.back() == 'H') jumped_ = true;
    out_ += motion;
    row_ = row;
    column_ = column;
  }

  // The shortest bytes that take the cursor from where it stands to (row, column): an absolute
  // move always works; from a known place backspaces, a carriage return and relative moves up,
  // down, left and right are used where shorter. Line feeds are never used: on the last row of
  // the terminal one would scroll it.
  std::string shortest_motion(int row, int column) const {
    std::string best = "\x1b[" + std::to_string(row + 1);
    if (column > 0) best += ';' + std::to_string(column + 1);
    best += 'H';
    if (row_ < 0 || column_ < 0) return best;
    std::string vertical;
    if (row != row_)
      vertical = relative(row > row_ ? row - row_ : row_ - row, row > row_ ? 'B' : 'A');
    auto consider = [&best, &vertical](const std::string& horizontal) {
      if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
    };
    if (column == column_) consider("");
    if (column < column_) consider(std::string(static_cast<std::size_t>(column_ - column), '\b'));
    if (column < column_) consider(relative(column_ - column, 'D'));
    if (column > column_) consider(relative(column - column_, 'C'));
    if (column == 0) consider("\r");
    if (column > 0) {
      std::string from_the_start = "\r";
      from_the_start += relative(column, 'C');
      consider(from_the_start);
    }
    return best;
  }

  static std::string relative(int count, char final_byte) {
    std::string bytes = "\x1b[";
    if (count > 1) bytes += std::to_string(count);
    bytes += final_byte;
    return bytes;
  }

  /// Sends `sequence`, which changes cells but not the cursor or the pen.
  void send(const char* sequence) {
    out_ += sequence;
    drew_ = true;
  }

  void set_pen(std::uint8_t attribute) {
    if (pen_ == attribute) return;
    out_ += "\x1b[";
    if (pen_ < 0) {
      out_ += '0';
      if (blinking(attribute)) out_ += ";5";
      out_ += ';' + std::to_string(foreground_code(attribute));
      out_ += ';' + std::to_string(background_code(attribute));
    } else {
      const auto old = static_cast<std::uint8_t>(pen_);
      std::string params;
      auto add = [&params](int code) {
        if (!params.empty()) params += ';';
        params += std::to_string(code);
      };
      if (blinking(old) != blinking(attribute)) add(blinking(attribute) ? 5 : 25);
      if (foreground_of(old) != foreground_of(attribute)) add(foreground_code(attribute));
      if (background_of(old) != background_of(attribute)) add(background_code(attribute));
      out_ += params;
    }
    out_ += 'm';
    pen_ = attribute;
  }

  // Draws one cell where the cursor stands.
  void put(const Cell& cell) {
    set_pen(cell.attribute);
    out_ += cp437_glyph_utf8(cell.ch);
    drew_ = true;
    // Line wrap is off: a glyph in the last column leaves the cursor there, but terminals differ
    // in what they then remember, so the next move is always sent in full.
    if (column_ >= kLastColumn) {
      forget_cursor();
    } else {
      ++column_;
    }
  }

 private:
  std::string out_;
  int row_;
  int column_;
  int pen_;  // attribute byte, or -1 when unknown
  bool jumped_ = false;
  bool drew_ = false;
};

// Cells of the terminal as the painter goes, and which of them it is sure about.
struct Known {
  std::array<Cell, kCells> cells{};
  std::array<bool, kCells> valid{};
};

// The scroll of rows 0-23 by `k` rows that turns `shown` into `now` with fewest cells left to
// draw; 0 when scrolling does not pay.
int best_scroll(const Screen& shown, const Screen& now) {
  auto differing = [&](int k) {
    int count = 0;
    for (int r = 0; r + k < kScrollRows; ++r) {
      for (int c = 0; c < kScreenColumns; ++c) {
        if (!(cell_of(now, r, c) == cell_of(shown, r + k, c))) ++count;
      }
    }
    return count + k * kScreenColumns;  // the rows scrolled in are drawn whole
  };
  const int unscrolled = differing(0);
  if (unscrolled <= kScreenColumns) return 0;
  int best = 0;
  int best_cost = unscrolled;
  for (int k = 1; k < kScrollRows; ++k) {
    // The scroll itself costs about as much as a few cells.
    const int cost = differing(k) + 24;
    if (cost < best_cost) {
      best = k;
      best_cost = cost;
    }
  }
  return best;
}

void scroll(Painter& p, Known& known, int k) {
  std::string& out = p.bytes();
  out += "\x1b[1;24r\x1b[24H";
  out.append(static_cast<std::size_t>(k), '\n');
  out += "\x1b[r";
  p.forget_cursor();
  for (int r = 0; r < kScrollRows; ++r) {
    for (int c = 0; c < kScreenColumns; ++c) {
      const int to = r * kScreenColumns + c;
      const int from = (r + k) * kScreenColumns + c;
      if (r + k < kScrollRows) {
        known.cells[to] = known.cells[from];
        known.valid[to] = known.valid[from];
      } else {
        known.valid[to] = false;  // the colours of a scrolled-in row differ between terminals
      }
    }
  }
}

// Cells of row `r` that `known` does not show as `now` has them.
int differing_in_row(const std::array<Cell, kScreenColumns>& cells,
                     const std::array<bool, kScreenColumns>& valid, const Screen& now, int r) {
  int count = 0;
  for (int c = 0; c < kScreenColumns; ++c) {
    if (!valid[c] || !(cells[c] == cell_of(now, r, c))) ++count;
  }
  return count;
}

// A row whose cells moved one column right (a character inserted) or left (one deleted) from its
// first changed cell on is shifted on the terminal with insert-character (CSI @) or
// delete-character (CSI P), leaving one cell to draw instead of the whole moved tail. Only on a
// terminal exactly as wide as the model: on a wider one the shift would push a cell out past the
// model's 80 columns or pull one in from there. The cell a delete opens in the last column is
// blank in the pen's background (every terminal the key decoder knows erases so): it is known
// when the pen is set to a blank's colours there first, and drawn again otherwise.
void shift_row(Painter& p, Known& known, const Screen& now, int r) {
  std::array<Cell, kScreenColumns> cells;
  std::array<bool, kScreenColumns> valid;
  const auto base = static_cast<std::size_t>(r * kScreenColumns);
  for (int c = 0; c < kScreenColumns; ++c) {
    cells[c] = known.cells[base + c];
    valid[c] = known.valid[base + c];
  }
  int first = 0;
  while (first < kScreenColumns && valid[first] && cells[first] == cell_of(now, r, first)) {
    ++first;
  }
  if (first >= kLastColumn) return;
  const int unshifted = differing_in_row(cells, valid, now, r);
  if (unshifted < 6) return;  // the shift and its cursor move cost about as much

  auto inserted = cells;
  auto inserted_valid = valid;
  for (int c = kLastColumn; c > first; --c) {
    inserted[c] = cells[c - 1];
    inserted_valid[c] = valid[c - 1];
  }
  inserted_valid[first] = false;  // drawn afterwards in any case

  const Cell& last = cell_of(now, r, kLastColumn);
  const bool blank_last = last.ch == ' ' && !blinking(last.attribute);
  auto deleted = cells;
  auto deleted_valid = valid;
  for (int c = first; c < kLastColumn; ++c) {
    deleted[c] = cells[c + 1];
    deleted_valid[c] = valid[c + 1];
  }
  deleted[kLastColumn] = last;
  deleted_valid[kLastColumn] = blank_last;

  const int after_insert = differing_in_row(inserted, inserted_valid, now, r);
  const int after_delete = differing_in_row(deleted, deleted_valid, now, r);
  const bool insert = after_insert <= after_delete;
  if ((insert ? after_insert : after_delete) + 4 >= unshifted) return;

  p.move_to(r, first);
  if (insert) {
    p.send("\x1b[@");
  } else {
    if (blank_last) p.set_pen(last.attribute);
    p.send("\x1b[P");
  }
  for (int c = 0; c < kScreenColumns; ++c) {
    known.cells[base + c] = insert ? inserted[c] : deleted[c];
    known.valid[base + c] = insert ? inserted_valid[c] : deleted_valid[c];
  }
}

// Draws every cell of the first `rows` rows of `now` that the terminal does not already show,
// row by row, each row shifted first where `shifting` allows and that pays. Short runs of
// unchanged plain cells between two changes are drawn again when that is cheaper than a cursor
// move.
void draw_cells(Painter& p, Known& known, const Screen& now, int rows, bool shifting) {
  for (int r = 0; r < rows; ++r) {
    if (shifting) shift_row(p, known, now, r);
    for (int c = 0; c < kScreenColumns; ++c) {
      const int i = r * kScreenColumns + c;
      const Cell& want = now.cells[static_cast<std::size_t>(i)];
      if (known.valid[i] && known.cells[i] == want) continue;
      if (p.row() == r && p.column() >= 0 && p.column() < c && c - p.column() <= 3) {
        bool cheap = true;
        for (int g = p.column(); g < c; ++g) {
          const Cell& gap = cell_of(now, r, g);
          cheap = cheap && gap.attribute == p.pen() && gap.ch >= 0x20 && gap.ch < 0x7F;
        }
        if (cheap) {
          for (int g = p.column(); g < c; ++g) p.put(cell_of(now, r, g));
        }
      }
      p.move_to(r, c);
      p.put(want);
    }
  }
}

void shape(std::string& out, CursorShape s) {
  out += s == CursorShape::block ? "\x1b[1 q" : "\x1b[3 q";
}

// Everything after the cells: pen, bells, cursor shape and the cursor's place.
void finish_update(Painter& p, const Screen& now, bool shape_known, CursorShape known_shape,
                   const RenderOptions& options, int bells) {
  p.set_pen(now.attribute);
  std::string& out = p.bytes();
  if (bells > 0) out.append(static_cast<std::size_t>(bells), '\a');
  if (options.cursor_shapes && (!shape_known || known_shape != now.cursor_shape)) {
    shape(out, now.cursor_shape);
  }
  p.move_to(now.row, shown_column(now));
}

}  // namespace

int view_top(const Screen& model, int terminal_rows) {
  if (terminal_rows >= kScreenRows) return 0;
  if (model.row == kScreenRows - 1) return 1;
  for (int c = 0; c < kScreenColumns; ++c) {
    const std::uint8_t ch = cell_of(model, kScreenRows - 1, c).ch;
    if (ch != ' ' && ch != 0) return 1;
  }
  return 0;
}

Screen screen_view(const Screen& model, int top) {
  if (top == 0) return model;
  Screen view = model;
  const auto shift = static_cast<std::size_t>(top * kScreenColumns);
  std::copy(model.cells.begin() + static_cast<std::ptrdiff_t>(shift), model.cells.end(),
            view.cells.begin());
  const Cell blank{' ', model.attribute};
  std::fill(view.cells.end() - static_cast<std::ptrdiff_t>(shift), view.cells.end(), blank);
  view.row = std::max(0, model.row - top);
  return view;
}

std::string render_screen(const Screen& shown, const Screen& now, const RenderOptions& options,
                          int bells) {
  Painter p(shown.row, shown_column(shown), shown.attribute);
  Known known;
  known.cells = shown.cells;
  known.valid.fill(true);
  if (const int k = best_scroll(shown, now); k > 0) scroll(p, known, k);
  draw_cells(p, known, now, options.rows, options.terminal_columns == kScreenColumns);
  finish_update(p, now, true, shown.cursor_shape, options, bells);
  if (!p.needs_hiding()) return std::move(p.bytes());
  return "\x1b[?25l" + p.bytes() + "\x1b[?25h";
}

std::string render_full_screen(const Screen& now, const RenderOptions& options, int bells) {
  Painter p(0, 0, -1);
  Known known;  // nothing valid: every cell is drawn
  draw_cells(p, known, now, options.rows, false);
  finish_update(p, now, false, now.cursor_shape, options, bells);
  return "\x1b[?25l\x1b[0m\x1b[H\x1b[2J" + p.bytes() + "\x1b[?25h";
}

}  // namespace tally
