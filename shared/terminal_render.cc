#include "shared/terminal_render.h"

#include <array>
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
  /// True when cells were drawn and the cursor was sent somewhere: the update is then drawn
  /// with the cursor hidden, so it never shows on its way.
  bool needs_hiding() const { return moved_ && drew_; }
  void forget_cursor() { row_ = column_ = -1; }
  bool at(int row, int column) const { return row_ == row && column_ == column; }
  int row() const { return row_; }
  int column() const { return column_; }
  int pen() const { return pen_; }

  void move_to(int row, int column) {
    if (at(row, column)) return;
    moved_ = true;
    // An absolute move always works; a relative one on the same row is used when shorter.
    std::string absolute = "\x1b[" + std::to_string(row + 1);
    if (column > 0) absolute += ';' + std::to_string(column + 1);
    absolute += 'H';
    std::string relative;
    if (row == row_ && column_ >= 0) {
      const int n = column > column_ ? column - column_ : column_ - column;
      if (column == column_ - 1) {
        relative = "\b";
      } else {
        relative =
            "\x1b[" + (n > 1 ? std::to_string(n) : std::string()) + (column > column_ ? 'C' : 'D');
      }
    }
    out_ += !relative.empty() && relative.size() <= absolute.size() ? relative : absolute;
    row_ = row;
    column_ = column;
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
  bool moved_ = false;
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

// Draws every cell of `now` that the terminal does not already show. Short runs of unchanged
// plain cells between two changes are drawn again when that is cheaper than a cursor move.
void draw_cells(Painter& p, const Known& known, const Screen& now) {
  for (int r = 0; r < kScreenRows; ++r) {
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

std::string render_screen(const Screen& shown, const Screen& now, const RenderOptions& options,
                          int bells) {
  Painter p(shown.row, shown_column(shown), shown.attribute);
  Known known;
  known.cells = shown.cells;
  known.valid.fill(true);
  if (const int k = best_scroll(shown, now); k > 0) scroll(p, known, k);
  draw_cells(p, known, now);
  finish_update(p, now, true, shown.cursor_shape, options, bells);
  if (!p.needs_hiding()) return std::move(p.bytes());
  return "\x1b[?25l" + p.bytes() + "\x1b[?25h";
}

std::string render_full_screen(const Screen& now, const RenderOptions& options, int bells) {
  Painter p(0, 0, -1);
  Known known;  // nothing valid: every cell is drawn
  draw_cells(p, known, now);
  finish_update(p, now, false, now.cursor_shape, options, bells);
  return "\x1b[?25l\x1b[0m\x1b[H\x1b[2J" + p.bytes() + "\x1b[?25h";
}

}  // namespace tally
