#include "terminal/shown_rows.h"

#include <gtest/gtest.h>

namespace tally::testing {

void expect_shown(const PtySession& session, const std::vector<ExpectedRow>& rows) {
  for (const ExpectedRow& expected : rows) {
    SCOPED_TRACE("row " + std::to_string(expected.row));
    std::string text = row_of(expected.segments);
    text.erase(text.find_last_not_of(' ') + 1);
    EXPECT_EQ(session.row_text(expected.row), text);
    for (const Segment& s : expected.segments) {
      for (std::size_t i = 0; i < s.text.size(); ++i) {
        if (s.text[i] == ' ') continue;
        const int column = s.column + static_cast<int>(i);
        EXPECT_EQ(session.cell(expected.row, column).foreground, s.color) << "column " << column;
      }
    }
  }
}

}  // namespace tally::testing
