#pragma once
/// The console's rows as tests read them back, and the rows they expect.

#include <string>
#include <vector>

#include "shared/screen.h"

namespace tally::testing {

/// Text written from `column` (0-based) in PC colour `color`.
struct Segment {
  int column;
  std::string text;  // ASCII only, so that one byte is one cell
  int color;
};

/// One expected row of the screen.
struct ExpectedRow {
  int row;
  std::vector<Segment> segments;  // none: the row is blank
};

/// Row `row` (0-based) of `screen` without its trailing blanks.
std::string trimmed_row(const Screen& screen, int row);

/// The rows from the top to the cursor's own row, each without its trailing blanks.
std::vector<std::string> rows_to_cursor(const Screen& screen);

/// The 80 bytes a row of `segments` shows: the texts at their columns, blanks elsewhere.
std::string row_of(const std::vector<Segment>& segments);

}  // namespace tally::testing
