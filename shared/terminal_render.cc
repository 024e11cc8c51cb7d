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

// A cell showing U+0020: the terminal draws nothing of it but its background (and, on some
// terminals, its blinking as a brighter background). Its foreground is never seen.
bool is_blank(std::uint8_t ch) {
  return ch == ' ' || ch == 0;
}

// Whether a terminal showing `a` looks exactly as one showing `b`: the same glyph in the same
// colours and blinking; for two blanks only the background and the blinking count. The renderer
// never sets underline, reverse video or any other attribute that would show on a blank.
bool looks_same(const Cell& a, const Cell& b) {
  if (is_blank(a.ch) && is_blank(b.ch)) {
    return background_of(a.attribute) == background_of(b.attribute) &&
           blinking(a.attribute) == blinking(b.attribute);
  }
  return a == b;
}

// The SGR sequence that changes the pen from `from` (an attribute byte, or -1 when unknown) to
// `to`; empty when they are the same.
std::string pen_change(int from, std::uint8_t to) {
  if (from == to) return {};
  std::string out = "\x1b[";
  if (from < 0) {
    out += '0';
    if (blinking(to)) out += ";5";
    out += ';' + std::to_string(foreground_code(to));
    out += ';' + std::to_string(background_code(to));
  } else {
    const auto old = static_cast<std::uint8_t>(from);
    std::string params;
    auto add = [&params](int code) {
      if (!params.empty()) params += ';';
      params += std::to_string(code);
    };
    if (blinking(old) != blinking(to)) add(blinking(to) ? 5 : 25);
    if (foreground_of(old) != foreground_of(to)) add(foreground_code(to));
    if (background_of(old) != background_of(to)) add(background_code(to));
    out += params;
  }
  out += 'm';
  return out;
}

// An update that moves the cursor about is drawn with the cursor hidden only when it is longer
// than this. A terminal shows its cursor again once it has used up the bytes at hand, so a short
// update, written at once, never shows the cursor on its way; the 12 bytes of hiding would make
// such an edit half as long again.
constexpr std::size_t kShortUpdate = 48;

// Builds the byte string and keeps track of the terminal's cursor and pen, so that moves and
// colour changes are sent only where the terminal's state differs from what the next cell needs.
// It also notes the last moment the cursor stood where the update leaves it (`target`): when the
// cursor has gone elsewhere since, saving it there (ESC 7) and restoring it at the end (ESC 8)
// may take it back in fewer bytes than a move.
class Painter {
 public:
  Painter(int row, int column, int pen, int target_row, int target_column, bool wide,
          bool tabulation)
      : row_(row),
        column_(column),
        pen_(pen),
        target_row_(target_row),
        target_column_(target_column),
        wide_(wide),
        tabulation_(tabulation) {
    note();
  }

  std::string& bytes() { return out_; }
  /// True when cells were drawn and the cursor was sent to another row or placed absolutely,
  /// and the update is not short: it is then drawn with the cursor hidden, so it never shows on
  /// its way. Steps along one row (a backspace over a character, a character inserted) need no
  /// hiding, which would cost more than the update itself.
  bool needs_hiding() const { return jumped_ && drew_ && out_.size() > kShortUpdate; }
  void forget_cursor() { row_ = column_ = -1; }
  /// After a glyph in the last column of a terminal of the model's width the cursor is still on
  /// its row (line wrap is off), but terminals differ in the column they then remember.
  void forget_column() { column_ = -1; }
  int target_row() const { return target_row_; }
  int target_column() const { return target_column_; }
  /// Whether the cursor's place was saved (ESC 7) for a step left to the end of the update.
  bool saved() const { return saved_explicitly_; }
  bool at(int row, int column) const { return row_ == row && column_ == column; }
  int row() const { return row_; }
  int column() const { return column_; }
  int pen() const { return pen_; }

  /// Sends the cursor to (row, column); `resting`: the cursor's place at the end of the update.
  void move_to(int row, int column, bool resting = false) {
    if (at(row, column)) return;
    const std::string motion = Painter::motion(row_, column_, row, column, tabulation_ && !resting);
    if (row != row_ || motion.back() == 'H') jumped_ = true;
    out_ += motion;
    row_ = row;
    column_ = column;
    note();
  }

  // The shortest bytes that take the cursor from where it stands to (row, column) on its way
  // between cells: an absolute move always works; from a known place backspaces, a carriage
  // return and relative moves up, down, left and right are used where shorter, and line
  // tabulations (VT) from the first column to the first column of a row below, where the
  // terminal is known to have every row drawn. A line feed is never used: the terminal driver
  // may turn it into CR LF. A VT moves down one row (the terminals the key decoder knows take it
  // as a line feed) and, on the last row of the terminal, would scroll it, but it only goes to a
  // row the update draws, which the terminal has below; a terminal in new-line mode takes it to
  // the first column too, which is where it goes from there.
  std::string shortest_motion(int row, int column) const {
    return motion(row_, column_, row, column, tabulation_);
  }

  // The same from (from_row, from_column), or from an unknown place where from_row is -1; from a
  // known row in an unknown column only a carriage return is sure. Without `tabulation` the
  // cursor-movement sequences alone: the cursor's resting place is reached as it always was.
  static std::string motion(int from_row, int from_column, int row, int column, bool tabulation) {
    std::string best = "\x1b[" + std::to_string(row + 1);
    if (column > 0) best += ';' + std::to_string(column + 1);
    best += 'H';
    if (from_row < 0) return best;
    if (tabulation && column == 0 && row > from_row) {
      std::string down = from_column == 0 ? "" : "\r";
      down.append(static_cast<std::size_t>(row - from_row), '\v');
      if (down.size() < best.size()) best = down;
    }
    if (from_column < 0) {
      if (row == from_row && column == 0) best = "\r";
      return best;
    }
    std::string vertical;
    if (row != from_row)
      vertical =
          relative(row > from_row ? row - from_row : from_row - row, row > from_row ? 'B' : 'A');
    auto consider = [&best, &vertical](const std::string& horizontal) {
      if (vertical.size() + horizontal.size() < best.size()) best = vertical + horizontal;
    };
    if (column == from_column) consider("");
    if (column < from_column)
      consider(std::string(static_cast<std::size_t>(from_column - column), '\b'));
    if (column < from_column) consider(relative(from_column - column, 'D'));
    if (column > from_column) consider(relative(column - from_column, 'C'));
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

  /// Draws one cell beyond the model's columns, in column 81 of a wider terminal; the cursor's
  /// column is not relied on afterwards, as that may have been the terminal's last.
  void put_beyond(const Cell& cell) {
    set_pen(cell.attribute);
    out_ += cp437_glyph_utf8(cell.ch);
    drew_ = true;
    forget_column();
  }

  /// Sends `sequence`, which changes cells but not the cursor or the pen.
  void send(const char* sequence) {
    out_ += sequence;
    drew_ = true;
  }

  void set_pen(std::uint8_t attribute) {
    if (pen_ == attribute) return;
    out_ += pen_change(pen_, attribute);
    pen_ = attribute;
    note();
  }

  // Draws one cell where the cursor stands.
  void put(const Cell& cell) {
    set_pen(cell.attribute);
    out_ += cp437_glyph_utf8(cell.ch);
    drew_ = true;
    if (column_ < kLastColumn) {
      ++column_;
    } else if (wide_) {
      column_ = kLastColumn + 1;  // the terminal has more columns: the cursor steps on
    } else {
      // Line wrap is off: a glyph in the last column leaves the cursor there, but terminals
      // differ in what they then remember, so the next move is sent in full, or is a carriage
      // return.
      forget_column();
    }
    note();
  }

  /// The cursor is taken back to the target with ESC 8 where that, with ESC 7 sent at the last
  /// moment it stood there and the pen it had then changed to `pen`, is shorter than moving it.
  void return_to_target(std::uint8_t pen) {
    if (saved_explicitly_) return;
    if (at(target_row_, target_column_) || saved_at_ == std::string::npos) return;
    // Right after a glyph in the last column some terminals would still wrap the next glyph
    // after ESC 8; the move sent in full then is as good.
    if (column_ < 0) return;
    const std::size_t restore = 4 + pen_change(saved_pen_, pen).size();
    const std::size_t move = motion(row_, column_, target_row_, target_column_, false).size() +
                             pen_change(pen_, pen).size();
    if (restore >= move) return;
    out_.insert(saved_at_,
                "\x1b"
                "7");
    out_ +=
        "\x1b"
        "8";  // restores the pen of that moment too
    row_ = target_row_;
    column_ = target_column_;
    pen_ = saved_pen_;
    jumped_ = true;
  }

  /// Saves the cursor's place and pen here (ESC 7) for a step left to the end of the update;
  /// the cursor is then not taken back to the target by ESC 8.
  void save_here() {
    out_ +=
        "\x1b"
        "7";
    saved_explicitly_ = true;
    saved_row_ = row_;
    saved_column_ = column_;
    saved_pen_ = pen_;
  }

  /// Goes back to the place saved by save_here (ESC 8), which restores its pen too.
  void restore_saved() {
    out_ +=
        "\x1b"
        "8";
    row_ = saved_row_;
    column_ = saved_column_;
    pen_ = saved_pen_;
    jumped_ = true;
    note();
  }

 private:
  void note() {
    if (saved_explicitly_ || !at(target_row_, target_column_)) return;
    saved_at_ = out_.size();
    saved_pen_ = pen_;
  }

  std::string out_;
  int row_;
  int column_;
  int pen_;  // attribute byte, or -1 when unknown
  int target_row_;
  int target_column_;
  bool wide_;
  bool tabulation_;  // line tabulations may be used (see motion)
  std::size_t saved_at_ = std::string::npos;
  int saved_pen_ = -1;
  bool saved_explicitly_ = false;
  int saved_row_ = -1;
  int saved_column_ = -1;
  bool jumped_ = false;
  bool drew_ = false;
};

// Cells of the terminal as the painter goes, and which of them it is sure about. On a terminal
// wider than the model, `edge[r]` is the background of the blanks that fill row r beyond the
// model's 80 columns, or -1 when they are not known to be uniform non-blinking blanks.
struct Known {
  std::array<Cell, kCells> cells{};
  std::array<bool, kCells> valid{};
  std::array<int, kScreenRows> edge{};
};

// The scroll of rows 0-23 by `k` rows that turns `shown` into `now` with fewest cells left to
// draw; 0 when scrolling does not pay.
int best_scroll(const Screen& shown, const Screen& now) {
  auto differing = [&](int k) {
    int count = 0;
    for (int r = 0; r + k < kScrollRows; ++r) {
      for (int c = 0; c < kScreenColumns; ++c) {
        if (!looks_same(cell_of(now, r, c), cell_of(shown, r + k, c))) ++count;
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
    // The whole width of the terminal scrolls, the columns beyond the model's with the rest.
    known.edge[r] = r + k < kScrollRows ? known.edge[r + k] : -1;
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
    if (!valid[c] || !looks_same(cells[c], cell_of(now, r, c))) ++count;
  }
  return count;
}

// Whether the blank a terminal opens (by deleting a character, erasing) with the pen `pen` looks as
// the plain blank `blank`: it has the pen's background, and blinks on some terminals where the pen
// blinks, so a blinking pen is never relied on.
bool erases_as(int pen, const Cell& blank) {
  if (pen < 0) return false;
  const auto attribute = static_cast<std::uint8_t>(pen);
  return !blinking(attribute) && !blinking(blank.attribute) &&
         background_of(attribute) == background_of(blank.attribute);
}

// What putting the blanks beyond column 80 of a row right again costs, counted in cells: a move
// to column 81 and an erase to the end of the row.
constexpr int kEdgeRepair = 8;

// How the rows of one update may be shifted.
struct Shifting {
  bool on = false;     // at all: the terminal is known to have the model's 80 columns or more
  bool wide = false;   // the terminal is wider than the model
  bool defer = false;  // an insert on the cursor's row may be left to the end of the update
  // Set where, without `defer`, an insert on the cursor's row could have been left to the end.
  bool* deferrable = nullptr;
};

// An insert left to the end of the update (see shift_row): its row, -1 when none, and column.
struct Deferred {
  int row = -1;
  int column = -1;
};

using RowCells = std::array<Cell, kScreenColumns>;
using RowValid = std::array<bool, kScreenColumns>;

// The row after a blank inserted at `at`: the cells from there on one column right, the last
// one pushed out; the cell at `at` is drawn afterwards.
void insert_cell(RowCells& cells, RowValid& valid, int at) {
  for (int c = kLastColumn; c > at; --c) {
    cells[c] = cells[c - 1];
    valid[c] = valid[c - 1];
  }
  valid[at] = false;
}

// The row after the cell at `at` is deleted: the cells after it one column left, `incoming`
// (known or not) in the last column.
void delete_cell(RowCells& cells, RowValid& valid, int at, const Cell& incoming, bool known) {
  for (int c = at; c < kLastColumn; ++c) {
    cells[c] = cells[c + 1];
    valid[c] = valid[c + 1];
  }
  cells[kLastColumn] = incoming;
  valid[kLastColumn] = known;
}

// The cells of row `r` as the terminal is known to show them.
struct KnownRow {
  RowCells cells;
  RowValid valid;
};

KnownRow known_row(const Known& known, int r) {
  KnownRow row;
  const auto base = static_cast<std::size_t>(r * kScreenColumns);
  for (int c = 0; c < kScreenColumns; ++c) {
    row.cells[c] = known.cells[base + c];
    row.valid[c] = known.valid[base + c];
  }
  return row;
}

void set_known_row(Known& known, int r, const KnownRow& row) {
  const auto base = static_cast<std::size_t>(r * kScreenColumns);
  for (int c = 0; c < kScreenColumns; ++c) {
    known.cells[base + c] = row.cells[c];
    known.valid[base + c] = row.valid[c];
  }
}

// What the ends of a row make of a shift there (see shift_row).
struct RowEdges {
  int edge;             // the background known beyond the model's columns, -1 when unknown
  Cell edge_blank;      // a blank of that background
  Cell last;            // the cell wanted in the model's last column
  Cell incoming;        // the blank a delete brings into the last column
  bool incoming_known;  // and whether it is known to look so
  bool pen_first;       // the pen is set to the last cell's before a delete
  bool insert_keeps_edge;
  bool delete_keeps_edge;
};

RowEdges row_edges(const Painter& p, const Known& known, const KnownRow& row, const Screen& now,
                   int r, bool wide) {
  RowEdges e;
  e.edge = known.edge[r];
  e.edge_blank = Cell{' ', make_attribute(0, e.edge < 0 ? 0 : e.edge, false)};
  const Cell& pushed_out = row.cells[kLastColumn];
  e.insert_keeps_edge =
      !wide || (row.valid[kLastColumn] && is_blank(pushed_out.ch) &&
                !blinking(pushed_out.attribute) && background_of(pushed_out.attribute) == e.edge);
  e.last = cell_of(now, r, kLastColumn);
  // The blank that comes in: from beyond the model's columns, or opened in the pen's background.
  const int incoming_background = wide ? e.edge : background_of(e.last.attribute);
  e.incoming =
      Cell{' ', make_attribute(0, incoming_background < 0 ? 0 : incoming_background, false)};
  e.incoming_known = wide ? e.edge >= 0 : is_blank(e.last.ch) && !blinking(e.last.attribute);
  e.pen_first = !wide && e.incoming_known && !erases_as(p.pen(), e.last);
  e.delete_keeps_edge = !wide || erases_as(p.pen(), e.edge_blank);
  return e;
}

// The row shifted by one cell at `at`: what the terminal then shows, and how many cells of it
// still differ from the model.
struct ShiftedRow {
  int at;
  KnownRow row;
  int differing;
};

ShiftedRow shifted_row(const KnownRow& row, bool insert, int at, const RowEdges& edges,
                       const Screen& now, int r) {
  ShiftedRow shifted{at, row, 0};
  if (insert) {
    insert_cell(shifted.row.cells, shifted.row.valid, at);
  } else {
    delete_cell(shifted.row.cells, shifted.row.valid, at, edges.incoming, edges.incoming_known);
  }
  shifted.differing = differing_in_row(shifted.row.cells, shifted.row.valid, now, r);
  return shifted;
}

// The shift made at the first changed cell, or on the cursor's row where the cursor is to stand
// (an insert: in the column before) when that leaves no more cells to draw.
ShiftedRow best_shift(const Painter& p, const KnownRow& row, bool insert, int first,
                      const RowEdges& edges, const Screen& now, int r) {
  const ShiftedRow at_first = shifted_row(row, insert, first, edges, now, r);
  if (r != p.target_row()) return at_first;
  const int t = p.target_column();
  if (insert ? !(t >= 1 && t - 1 < first) : !(t < first)) return at_first;
  const ShiftedRow at_cursor = shifted_row(row, insert, insert ? t - 1 : t, edges, now, r);
  return at_cursor.differing <= at_first.differing ? at_cursor : at_first;
}

// Before an insert that would push anything but the edge's blank out: a blank in the pen's
// colours over the row's last cell. With `defer` the insert itself is left to the end of the
// update (Deferred set, true returned); otherwise the blank is written now where that is
// shorter than erasing beyond column 80 after the row, and `keeps_edge` tells whether it was.
bool prepare_insert(Painter& p, Known& known, int r, int at, bool defer, bool& keeps_edge,
                    Deferred& deferred) {
  const Cell blank{' ', static_cast<std::uint8_t>(p.pen())};
  if (defer) {
    p.move_to(r, at);
    p.save_here();
    p.move_to(r, kLastColumn);
    p.put(blank);  // pushed out by the insert at the end
    const auto last = static_cast<std::size_t>(r * kScreenColumns + kLastColumn);
    known.cells[last] = blank;
    known.valid[last] = true;
    deferred = Deferred{r, at};
    return true;
  }
  const std::size_t now_there = p.shortest_motion(r, kLastColumn).size() + 1 +
                                Painter::motion(r, kLastColumn + 1, r, at, false).size();
  const std::size_t after_the_row = p.shortest_motion(r, at).size() +
                                    Painter::motion(r, at + 1, r, kLastColumn + 1, false).size() +
                                    3;
  if (now_there < after_the_row) {
    p.move_to(r, kLastColumn);
    p.put(blank);
    keeps_edge = true;  // the blank written is what the insert pushes out
  }
  return false;
}

// Before a delete on a wide terminal: the cell wanted in the last column is written in column 81
// first where going there and on to the delete costs less than drawing it afterwards (on a row
// below the end of another, with the cursor beyond that end). True when it was.
bool pull_in_last_cell(Painter& p, ShiftedRow& deleted, const RowEdges& edges, int r) {
  const Cell& last = edges.last;
  if (edges.edge < 0 || p.column() < 0 ||
      (deleted.row.valid[kLastColumn] && looks_same(deleted.row.cells[kLastColumn], last)) ||
      !erases_as(last.attribute, edges.edge_blank)) {
    return false;
  }
  const std::size_t pen = pen_change(p.pen(), last.attribute).size();
  const std::size_t first_beyond = p.shortest_motion(r, kLastColumn + 1).size() + pen +
                                   Painter::motion(r, -1, r, deleted.at, false).size();
  const std::size_t afterwards = p.shortest_motion(r, deleted.at).size() +
                                 Painter::motion(r, deleted.at, r, kLastColumn, false).size() + pen;
  if (first_beyond >= afterwards) return false;
  p.move_to(r, kLastColumn + 1);
  p.put_beyond(last);
  deleted.row.cells[kLastColumn] = last;
  deleted.row.valid[kLastColumn] = true;
  return true;  // with the pen of a cell that erases as the blanks beyond
}

// A row whose cells moved one column right (a character inserted) or left (one deleted) from its
// first changed cell on is shifted on the terminal with insert-character (CSI @) or
// delete-character (CSI P), leaving one cell to draw instead of the whole moved tail. Where a run
// of like cells ends at the first changed cell, the shift may be made anywhere in the run; on the
// cursor's row it is made where the cursor is to stand (an insert: in the column before, whose
// cell is drawn next), so that its place can be saved there on the way.
//
// On a terminal of exactly 80 columns the cell a delete opens in the last column is blank in the
// pen's background (every terminal the key decoder knows erases so): it is known when the pen's
// background is that of a plain blank wanted there (the pen is set so first where it is not),
// and drawn otherwise. On a wider terminal the row moves as a whole: an insert pushes the model's
// last cell into column 81, a delete pulls column 81 into the model's last column and opens a
// blank in the pen's background in the terminal's last. Every cell beyond the model's is a blank
// in one background (`Known::edge`), so a delete pulls in a known blank, or the cell wanted in
// the model's last column where that was written in column 81 first. Where an insert would
// push anything but such a blank out, a blank in the pen's colours is written over the row's
// last cell first where the pen has the edge's background and going there now is shorter than
// erasing beyond column 80 after the row (fix_edge); on the cursor's row, with `defer`, the
// cursor's place is saved before, and the insert itself is made at the end of the update, from
// that place (ESC 8), which leaves the cursor after the inserted cell instead of taking it back.
// Where a delete's pen has another background, the columns beyond are erased again after the row.
void shift_row(Painter& p, Known& known, const Screen& now, int r, const Shifting& shifting,
               Deferred& deferred) {
  const KnownRow row = known_row(known, r);
  int first = 0;
  while (first < kScreenColumns && row.valid[first] &&
         looks_same(row.cells[first], cell_of(now, r, first))) {
    ++first;
  }
  if (first >= kLastColumn) return;
  const int unshifted = differing_in_row(row.cells, row.valid, now, r);
  if (unshifted < 5) return;  // the shift costs as much as drawing the cells

  const RowEdges edges = row_edges(p, known, row, now, r, shifting.wide);
  ShiftedRow inserted = best_shift(p, row, true, first, edges, now, r);
  ShiftedRow deleted = best_shift(p, row, false, first, edges, now, r);
  // Left to the end, the insert costs the blank written over the last cell and a move there.
  const bool edge_erases = edges.edge >= 0 && erases_as(p.pen(), edges.edge_blank);
  const bool could_defer =
      !edges.insert_keeps_edge && r == p.target_row() && !p.saved() && edge_erases;
  if (could_defer && shifting.deferrable != nullptr) *shifting.deferrable = true;
  const bool may_defer = shifting.defer && could_defer;
  const int after_insert = inserted.differing + (edges.insert_keeps_edge ? 0
                                                 : may_defer             ? 2
                                                                         : kEdgeRepair);
  const int after_delete = deleted.differing + (edges.delete_keeps_edge ? 0 : kEdgeRepair);
  const bool insert = after_insert <= after_delete;
  if ((insert ? after_insert : after_delete) + 3 >= unshifted) return;
  ShiftedRow& chosen = insert ? inserted : deleted;

  bool keeps_edge = edges.insert_keeps_edge;
  if (insert && !keeps_edge && edge_erases &&
      prepare_insert(p, known, r, chosen.at, may_defer, keeps_edge, deferred)) {
    return;
  }
  const bool pulled_in = !insert && shifting.wide && pull_in_last_cell(p, chosen, edges, r);
  p.move_to(r, chosen.at);
  if (insert) {
    p.send("\x1b[@");
    if (!keeps_edge) known.edge[r] = -1;
  } else {
    if (edges.pen_first)
      p.set_pen(edges.last.attribute);  // a plain blank: its colours do not blink
    p.send("\x1b[P");
    if (!edges.delete_keeps_edge && !pulled_in) known.edge[r] = -1;
  }
  set_known_row(known, r, chosen.row);
}

// On a terminal wider than the model, every row continues beyond the model's 80 columns in
// blanks of the background of its last cell, so that a later delete pulls in a blank that looks
// as the model's. Where a row's blanks there are not known so, they are erased (CSI K) from
// column 81 in that background: right after the row's last cell was drawn this costs 3 bytes.
void fix_edge(Painter& p, Known& known, const Screen& now, int r) {
  const Cell& last = cell_of(now, r, kLastColumn);
  if (known.edge[r] == background_of(last.attribute)) return;
  p.move_to(r, kLastColumn + 1);
  const Cell plain{
      ' ', make_attribute(foreground_of(last.attribute), background_of(last.attribute), false)};
  if (!erases_as(p.pen(), plain)) p.set_pen(plain.attribute);
  p.send("\x1b[K");
  known.edge[r] = background_of(last.attribute);
}

// Draws every cell of row `r` of `now` that the terminal does not already show. Short runs of
// unchanged plain cells between two changes are drawn again when that is cheaper than a cursor
// move. On a terminal wider than the model (`wide`), the blanks beyond the row are put right.
void draw_row(Painter& p, Known& known, const Screen& now, int r, bool wide) {
  for (int c = 0; c < kScreenColumns; ++c) {
    const int i = r * kScreenColumns + c;
    const Cell& want = now.cells[static_cast<std::size_t>(i)];
    if (known.valid[i] && looks_same(known.cells[i], want)) continue;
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
    known.cells[i] = want;
    known.valid[i] = true;
  }
  if (wide) fix_edge(p, known, now, r);
}

// Draws the first `rows` rows of `now`, row by row, each row shifted first where `shifting`
// allows and that pays. An insert left to the end (shift_row) is made last, from the place saved
// for it, and its row drawn then.
void draw_cells(Painter& p, Known& known, const Screen& now, int rows, const Shifting& shifting) {
  Deferred deferred;
  for (int r = 0; r < rows; ++r) {
    if (shifting.on) shift_row(p, known, now, r, shifting, deferred);
    if (deferred.row != r) draw_row(p, known, now, r, shifting.wide);
  }
  if (deferred.row < 0) return;
  p.restore_saved();
  p.send("\x1b[@");
  const auto base = static_cast<std::size_t>(deferred.row * kScreenColumns);
  RowCells cells;
  RowValid valid;
  for (int c = 0; c < kScreenColumns; ++c) {
    cells[c] = known.cells[base + c];
    valid[c] = known.valid[base + c];
  }
  insert_cell(cells, valid, deferred.column);
  for (int c = 0; c < kScreenColumns; ++c) {
    known.cells[base + c] = cells[c];
    known.valid[base + c] = valid[c];
  }
  draw_row(p, known, now, deferred.row, shifting.wide);
}

void shape(std::string& out, CursorShape s) {
  out += s == CursorShape::block ? "\x1b[1 q" : "\x1b[3 q";
}

// Everything after the cells: the cursor back where a saved place is nearer, pen, bells, cursor
// shape and the cursor's place.
void finish_update(Painter& p, const Screen& now, bool shape_known, CursorShape known_shape,
                   const RenderOptions& options, int bells) {
  p.return_to_target(now.attribute);
  p.set_pen(now.attribute);
  std::string& out = p.bytes();
  if (bells > 0) out.append(static_cast<std::size_t>(bells), '\a');
  if (options.cursor_shapes && (!shape_known || known_shape != now.cursor_shape)) {
    shape(out, now.cursor_shape);
  }
  p.move_to(now.row, shown_column(now), true);
}

// Rows are shifted on a terminal of the model's width, or a wider one; not where the width is
// not known.
bool shifting_on(const RenderOptions& options) {
  return options.terminal_columns >= kScreenColumns;
}

bool wide(const RenderOptions& options) {
  return options.terminal_columns > kScreenColumns;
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

namespace {

std::string render_difference(const Screen& shown, const Screen& now, const RenderOptions& options,
                              int bells, bool defer, bool* deferrable) {
  Painter p(shown.row, shown_column(shown), shown.attribute, now.row, shown_column(now),
            wide(options), options.terminal_rows >= options.rows);
  Known known;
  known.cells = shown.cells;
  known.valid.fill(true);
  for (int r = 0; r < kScreenRows; ++r) {
    // What every earlier update left beyond the model's columns (fix_edge).
    known.edge[r] = wide(options) ? background_of(cell_of(shown, r, kLastColumn).attribute) : -1;
  }
  if (const int k = best_scroll(shown, now); k > 0) scroll(p, known, k);
  draw_cells(p, known, now, options.rows,
             Shifting{shifting_on(options), wide(options), defer, deferrable});
  finish_update(p, now, true, shown.cursor_shape, options, bells);
  if (!p.needs_hiding()) return std::move(p.bytes());
  return "\x1b[?25l" + p.bytes() + "\x1b[?25h";
}

}  // namespace

std::string render_screen(const Screen& shown, const Screen& now, const RenderOptions& options,
                          int bells) {
  bool deferrable = false;
  std::string bytes = render_difference(shown, now, options, bells, false, &deferrable);
  // Where an insert on the cursor's row could also be left to the end (on a wider terminal),
  // the update is drawn so too, and the shorter of the two sent.
  if (deferrable) {
    std::string deferring = render_difference(shown, now, options, bells, true, nullptr);
    if (deferring.size() < bytes.size()) return deferring;
  }
  return bytes;
}

std::string render_full_screen(const Screen& now, const RenderOptions& options, int bells) {
  // No place saved: the last move is absolute. The terminal's state is not known, so the rows
  // are reached with cursor-movement sequences only, never a line tabulation.
  Painter p(0, 0, -1, -1, -1, wide(options), false);
  Known known;  // nothing valid: every cell is drawn
  known.edge.fill(-1);
  draw_cells(p, known, now, options.rows, Shifting{false, wide(options), false, nullptr});
  finish_update(p, now, false, now.cursor_shape, options, bells);
  return "\x1b[?25l\x1b[0m\x1b[H\x1b[2J" + p.bytes() + "\x1b[?25h";
}

}  // namespace tally
