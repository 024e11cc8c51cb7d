#pragma once
/// The screen model as the cells of a Windows console: each glyph of code page 437 as its
/// Unicode character and each PC attribute as the console's colour attribute. Plain code, so
/// the mapping is tested on every platform.

#include <array>
#include <cstdint>

#include "shared/screen.h"

namespace tally {

/// One console cell: the character shown and its colour attribute (bits 0-3 foreground, 4-6
/// background, in the console's blue-green-red-intensity order, which is the PC's).
struct ConsoleCell {
  char16_t glyph = u' ';
  std::uint16_t attributes = 0x07;
  friend bool operator==(const ConsoleCell&, const ConsoleCell&) = default;
};

using ConsoleCells = std::array<ConsoleCell, kScreenColumns * kScreenRows>;

/// The console attribute of a PC attribute: the 16 foreground and 8 background colours; a
/// blinking cell is shown steady.
std::uint16_t console_attribute(std::uint8_t pc_attribute);

/// Every cell of `screen`, row by row.
ConsoleCells console_cells(const Screen& screen);

/// The console cursor's size (percent of the cell it fills) for `shape`: a full block (the line
/// editor's while inserting) or a low underline (while overwriting, and everywhere else).
unsigned console_cursor_size(CursorShape shape);

}  // namespace tally
