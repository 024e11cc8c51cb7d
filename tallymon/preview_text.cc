#include "tallymon/preview_text.h"

#include <array>
#include <cstdint>
#include <optional>

#include "shared/cp437.h"
#include "shared/screen.h"

namespace tally {
namespace {

// PC colour number 0-7 -> ANSI colour index (ANSI counts red-green-blue, the PC blue-green-red).
constexpr std::array<int, 8> kAnsiIndex = {0, 4, 2, 6, 1, 5, 3, 7};

std::string sgr_of(std::uint8_t attribute) {
  const int f = foreground_of(attribute);
  const int foreground = f < 8 ? 30 + kAnsiIndex[f] : 90 + kAnsiIndex[f - 8];
  const int background = 40 + kAnsiIndex[background_of(attribute)];
  return "\x1b[" + std::to_string(foreground) + ";" + std::to_string(background) + "m";
}

// The row being written: its cells up to the furthest written, and the cursor's column.
class TextRows {
 public:
  explicit TextRows(bool colors) : colors_(colors) {}

  void put(std::string_view bytes) {
    for (const char byte : bytes) {
      if (column_ == kScreenColumns) end_row();
      const Cell cell{static_cast<std::uint8_t>(byte), attribute_};
      if (static_cast<std::size_t>(column_) < row_.size()) {
        row_[static_cast<std::size_t>(column_)] = cell;
      } else {
        row_.push_back(cell);
      }
      ++column_;
    }
  }
  void set_foreground(int color) {
    attribute_ = make_attribute(color, background_of(attribute_), false);
  }
  void set_background(int color) {
    attribute_ = make_attribute(foreground_of(attribute_), color, false);
  }
  void line_start() { column_ = 0; }
  void end_row() {
    std::optional<std::uint8_t> pen;
    for (const Cell& cell : row_) {
      if (colors_ && pen != cell.attribute) {
        out_ += sgr_of(cell.attribute);
        pen = cell.attribute;
      }
      out_ += cp437_glyph_utf8(cell.ch);
    }
    if (pen) out_ += "\x1b[0m";
    out_ += '\n';
    row_.clear();
    column_ = 0;
  }
  // A mark line; a row begun before it is ended first.
  void mark(std::string_view text) {
    if (!row_.empty() || column_ > 0) end_row();
    out_ += text;
    out_ += '\n';
  }
  // The row begun last, at the end of the text.
  std::string finish() {
    if (!row_.empty() || column_ > 0) end_row();
    return std::move(out_);
  }

 private:
  bool colors_;
  std::vector<Cell> row_;
  int column_ = 0;
  std::uint8_t attribute_ = make_attribute(7, 0, false);
  std::string out_;
};

}  // namespace

std::string preview_text(const std::vector<DisplayStep>& steps, bool colors) {
  TextRows rows(colors);
  for (const DisplayStep& step : steps) {
    switch (step.kind) {
      case DisplayStep::Kind::glyphs:
        rows.put(step.bytes);
        break;
      case DisplayStep::Kind::foreground:
        rows.set_foreground(step.color);
        break;
      case DisplayStep::Kind::background:
        rows.set_background(step.color);
        break;
      case DisplayStep::Kind::clear_screen:
        rows.mark(kClearScreenMark);
        break;
      case DisplayStep::Kind::pause:
        rows.mark(kPauseMark);
        break;
      case DisplayStep::Kind::line_end:
        rows.end_row();
        break;
      case DisplayStep::Kind::line_start:
        rows.line_start();
        break;
    }
  }
  return rows.finish();
}

}  // namespace tally
