#include "shared/console_cells.h"

#include "shared/cp437.h"

namespace tally {

std::uint16_t console_attribute(std::uint8_t pc_attribute) {
  return static_cast<std::uint16_t>(foreground_of(pc_attribute) |
                                    (background_of(pc_attribute) << 4));
}

ConsoleCells console_cells(const Screen& screen) {
  ConsoleCells out;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const Cell& cell = screen.cells[i];
    // Every glyph of code page 437 lies in the Basic Multilingual Plane: one UTF-16 unit.
    out[i] = {static_cast<char16_t>(cp437_to_unicode(cell.ch)), console_attribute(cell.attribute)};
  }
  return out;
}

unsigned console_cursor_size(CursorShape shape) {
  return shape == CursorShape::block ? 100 : 25;
}

}  // namespace tally
