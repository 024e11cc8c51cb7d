#pragma once
/// Expected rows of a terminal screen, and the check of a pseudo-terminal session against them.

#include <string>
#include <vector>

#include "terminal/pty_session.h"

namespace tally::testing {

/// Text written from `column` (0-based) in PC colour `color`.
struct Segment {
  int column;
  std::string text;  // ASCII only, so that one byte is one cell
  int color;
};

struct ShownRow {
  int row;
  std::vector<Segment> segments;  // none: the row is blank
};

/// Checks each listed row: its glyphs, and the colour of every character that is not a blank
/// (how a blank's colour reaches the terminal is the renderer's business).
void expect_shown(const PtySession& session, const std::vector<ShownRow>& rows);

}  // namespace tally::testing
