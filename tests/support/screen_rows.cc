/*
 * Reads console rows back as text and lays out the expected ones for comparison.
 */
#include "support/screen_rows.h"

namespace tally::testing {

std::string trimmed_row(const Screen& screen, int row) {
  std::string text = row_text(screen, row);
  // On an all-blank row the search returns npos; adding 1 wraps to 0, so the whole text is erased.
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

std::vector<std::string> rows_to_cursor(const Screen& screen) {
  std::vector<std::string> rows;
  for (int row = 0; row <= screen.row; ++row) rows.push_back(trimmed_row(screen, row));
  return rows;
}

std::string row_of(const std::vector<Segment>& segments) {
  std::string text(kScreenColumns, ' ');
  for (const Segment& s : segments) text.replace(s.column, s.text.size(), s.text);
  return text;
}

}  // namespace tally::testing
