// The console: the only writer of the screen, and what it tells its presenter.

#include "shared/console.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace tally {
namespace {

// The text must not be longer than a row: the subtraction is unsigned and would wrap to a huge
// count.
std::string padded(const std::string& text) {
  return text + std::string(kScreenColumns - text.size(), ' ');
}

// A presenter that records what it is told.
class RecordingPresenter : public ConsolePresenter {
 public:
  // Makes its own copy of the bytes, so a recorded row does not change when the screen does.
  void row_departed(std::string_view row_bytes) override { departed.emplace_back(row_bytes); }
  void present(const Screen&, const ConsoleUpdate& update) override {
    ++presents;
    // Bells are added up over all updates, whereas used_rows keeps only the latest value.
    bells_seen += update.bells;
    used_rows = update.used_rows;
  }
  void finish(const Screen&, const ConsoleUpdate&) override { ++finishes; }
  std::vector<std::string> departed;
  int presents = 0;
  int finishes = 0;
  int bells_seen = 0;
  int used_rows = 0;
};

TEST(Console, ScrolledAndClearedRowsDepartInOrder) {
  // Declared before the console, which keeps a plain pointer to it, so it is destroyed after the
  // console.
  RecordingPresenter presenter;
  Console console;
  console.presenter = &presenter;
  console_write(console, "first");
  console_line_end(console);
  console_line_end(console);
  console_write(console, "third");
  EXPECT_EQ(presenter.used_rows, 3);

  console_scroll(console);
  // The recorded used_rows changes only when an update is presented, so the count after the scroll
  // is checked after this call.
  console_present(console);
  ASSERT_EQ(presenter.departed.size(), 1u);
  EXPECT_EQ(presenter.departed[0], padded("first"));
  EXPECT_EQ(presenter.used_rows, 2);

  console_clear(console);
  // One row left with the scroll and the clear sends the two still in use, top to bottom. The
  // unused rows below them do not depart.
  ASSERT_EQ(presenter.departed.size(), 3u);
  EXPECT_EQ(presenter.departed[1], padded(""));
  EXPECT_EQ(presenter.departed[2], padded("third"));
  EXPECT_EQ(presenter.used_rows, 0);
}

TEST(Console, RowsScrolledOffByWritingDepart) {
  RecordingPresenter presenter;
  Console console;
  console.presenter = &presenter;
  // Starting on row 0, the last of these line ends goes past the scrolling rows and sends off the
  // first blank row. The y then sends off a second one, while the row of x's is still on the
  // screen.
  for (int i = 0; i < kScrollRows; ++i) console_line_end(console);
  console_write(console, std::string(kScreenColumns, 'x'));
  console_write(console, "y");  // wraps past the last row that scrolls
  ASSERT_EQ(presenter.departed.size(), 2u);
  EXPECT_EQ(presenter.departed[1], padded(""));
}

TEST(Console, ControlBytesAreStoredAndMoveNoLine) {
  Console console;
  console_write(console, "A\x1b[2J\r\n\x07Z");
  EXPECT_EQ(row_text(console.screen, 0), padded("A\x1b[2J\r\n\x07Z"));
  EXPECT_EQ(console.screen.row, 0);
  // Nine bytes, the escape sequence, CR, LF and BEL included, take one cell each.
  EXPECT_EQ(console_column(console), 9);
  EXPECT_EQ(console.pending_bells, 0);
}

TEST(Console, EachOperationReachesThePresenter) {
  RecordingPresenter presenter;
  Console console;
  console.presenter = &presenter;
  console_write(console, "hello");
  console_line_end(console);
  console_bell(console);
  console_bell(console);
  console_clear(console);
  // One update for each of the five calls, two of them bells.
  EXPECT_EQ(presenter.presents, 5);
  // The sum is 2 only if each bell is reported once and not again with the clear that follows.
  EXPECT_EQ(presenter.bells_seen, 2);
  EXPECT_EQ(presenter.finishes, 0);
  console_finish(console);
  EXPECT_EQ(presenter.finishes, 1);
}

}  // namespace
}  // namespace tally
