// Output statements on the console model and on real files: the fit rule, the three endings,
// print zones, tabs, colours and the separate columns of the console and a file.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/file_channels.h"
#include "shared/files.h"
#include "shared/runtime_errors.h"
#include "shared/screen.h"
#include "shared/text_output.h"
#include "support/error_of.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::error_of;

std::string padded(const std::string& text) {
  return text + std::string(kScreenColumns - text.size(), ' ');
}

class ConsoleOutput : public ::testing::Test {
 protected:
  // Puts the console column at `column` on the current row with plain characters.
  void go_to_column(int column) {
    if (column > 0) out().text(std::string(static_cast<std::size_t>(column), '.'));
  }
  const Screen& screen() const { return console.screen; }

  ChannelTable files{testing::real_files()};
  Console console;
  Statement out() { return console_statement(console); }
};

TEST_F(ConsoleOutput, FitRuleBreaksBeforeAnItemThatDoesNotFit) {
  struct Row {
    const char* what;
    int start_column;
    int length;
    int expect_first_row;
    int expect_first_column;
    int expect_row;
    int expect_column;
  };
  const Row rows[] = {
      {"75 characters at column 8 move to the next line", 8, 75, 1, 0, 1, 75},
      {"75 characters at column 0 stay on the line", 0, 75, 0, 0, 0, 75},
      {"an item that just fills the line stays", 5, 75, 0, 5, 0, 80},
      {"one character more than fits moves", 6, 75, 1, 0, 1, 75},
      {"an item longer than a line at column 0 wraps", 0, 100, 0, 0, 1, 20},
      {"an item longer than a line starts a new line first", 3, 100, 1, 0, 2, 20},
      {"one character on a full line moves", 80, 1, 1, 0, 1, 1},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Console fresh;
    console = fresh;
    go_to_column(row.start_column);
    out().text(std::string(static_cast<std::size_t>(row.length), 'b'));
    EXPECT_EQ(cell_at(screen(), row.expect_first_row, row.expect_first_column).ch, 'b');
    if (row.expect_first_row == 1) {
      // The line that was left keeps only what was on it.
      EXPECT_EQ(row_text(screen(), 0),
                padded(std::string(static_cast<std::size_t>(row.start_column), '.')));
    }
    EXPECT_EQ(screen().row, row.expect_row);
    EXPECT_EQ(screen().column, row.expect_column);
  }
}

TEST_F(ConsoleOutput, EmptyItemFitsOnAFullLine) {
  go_to_column(80);
  out().text("");
  EXPECT_EQ(screen().row, 0);
  EXPECT_EQ(screen().column, 80);
}

TEST_F(ConsoleOutput, EightyCharacterLineThenLineEndLeavesNoEmptyLine) {
  out().text(std::string(80, 'x'), Ending::line_end);
  out().text("next", Ending::line_end);
  EXPECT_EQ(row_text(screen(), 0), std::string(80, 'x'));
  EXPECT_EQ(row_text(screen(), 1), padded("next"));
  EXPECT_EQ(screen().row, 2);
  EXPECT_EQ(screen().column, 0);
}

TEST_F(ConsoleOutput, ZoneEndingMovesToTheNextZoneOrEndsTheLine) {
  struct Row {
    const char* what;
    int start_column;
    const char* item;
    int expect_row;
    int expect_column;
  };
  const Row rows[] = {
      {"empty item at 0: 14 blanks", 0, "", 0, 14},
      {"after \"Color 0 is BLACK\": 12 blanks to 28", 0, "Color 0 is BLACK", 0, 28},
      {"after \"Color 10\" at 28: 6 blanks to 42", 28, "Color 10", 0, 42},
      {"an item ending on a zone start moves a whole zone", 28, "", 0, 42},
      {"ending at 55: one blank to the last zone", 55, "", 0, 56},
      {"ending at 56: line end instead of a sixth zone", 56, "", 1, 0},
      {"ending at 66: line end", 60, "Color6", 1, 0},
      {"ending on a full line: one line end only", 72, "Color 12", 1, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Console fresh;
    console = fresh;
    go_to_column(row.start_column);
    out().text(row.item, Ending::next_zone);
    EXPECT_EQ(screen().row, row.expect_row);
    EXPECT_EQ(screen().column, row.expect_column);
  }
}

TEST_F(ConsoleOutput, TabsMeasureFromTheColumn) {
  struct Row {
    const char* what;
    int start_column;
    int n;
    int expect_row;
    int expect_column;
  };
  const Row rows[] = {
      {"tab 2 at column 1 writes nothing", 1, 2, 0, 1},
      {"tab 1 at column 1 writes a line end", 1, 1, 1, 0},
      {"tab 0 at column 1 writes a line end", 1, 0, 1, 0},
      {"tab -5 at column 1 writes a line end", 1, -5, 1, 0},
      {"tab 1 at column 0 writes nothing", 0, 1, 0, 0},
      {"tab -5 at column 0 writes nothing", 0, -5, 0, 0},
      {"tab forward writes blanks", 3, 20, 0, 19},
      {"tab past the column: line end, then blanks", 30, 10, 1, 9},
      {"tab 80 from 0 reaches the last column", 0, 80, 0, 79},
      {"tab 81 wraps to column 0", 10, 81, 1, 0},
      {"tab 200 is taken modulo 80", 0, 200, 0, 39},
      {"tab on a full line", 80, 80, 1, 79},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Console fresh;
    console = fresh;
    go_to_column(row.start_column);
    out().tab(row.n);
    EXPECT_EQ(screen().row, row.expect_row);
    EXPECT_EQ(screen().column, row.expect_column);
  }
}

TEST_F(ConsoleOutput, NumberItemWritesItsWholePrintForm) {
  out().number(5.0f);
  out().number(-3.0f);
  EXPECT_EQ(row_text(screen(), 0), padded(" 5 -3 "));
  EXPECT_EQ(screen().column, 6);

  // The fit rule counts the trailing blank: three characters do not fit in two columns.
  go_to_column(78 - 6);
  out().number(5.0f);
  EXPECT_EQ(row_text(screen(), 1), padded(" 5 "));
}

TEST_F(ConsoleOutput, ColourNumbersOutsideTheRangeAreIllegal) {
  struct Row {
    const char* what;
    int colour;
    int expect_error;
  };
  const Row rows[] = {
      {"black", 0, 0},
      {"white", 15, 0},
      {"blinking white", 31, 0},
      {"32", 32, error::illegal_function_call},
      {"negative", -1, error::illegal_function_call},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    console.screen.attribute = make_attribute(7, 0, false);
    EXPECT_EQ(error_of([&] { set_console_color(console, row.colour); }), row.expect_error);
    if (row.expect_error != 0) {
      EXPECT_EQ(console.screen.attribute, make_attribute(7, 0, false));
    }
  }
}

TEST_F(ConsoleOutput, ColourAppliesToLaterTextAndItsBlanksOnly) {
  set_console_color(console, 12);
  out().text("red", Ending::next_zone);
  set_console_color(console, 26);
  out().text("green");
  EXPECT_EQ(cell_at(screen(), 0, 0).attribute, make_attribute(12, 0, false));
  EXPECT_EQ(cell_at(screen(), 0, 13).attribute, make_attribute(12, 0, false));
  EXPECT_EQ(cell_at(screen(), 0, 14).attribute, make_attribute(10, 0, true));
}

TEST_F(ConsoleOutput, ClearScreenUsesCurrentColours) {
  out().text("text");
  set_console_color(console, 9);
  clear_screen(console);
  EXPECT_EQ(row_text(screen(), 0), padded(""));
  EXPECT_EQ(cell_at(screen(), 24, 79).attribute, make_attribute(9, 0, false));
  EXPECT_EQ(screen().row, 0);
  EXPECT_EQ(screen().column, 0);
}

// File statements: real files in a temporary directory, read back byte for byte.
class FileOutput : public ConsoleOutput {
 protected:
  void open_output(int number, const std::string& name) {
    open_file_channel(files, dir.file(name), number, kNoRecordLength,
                      ChannelMode::sequential_output);
  }
  // Closes channel 1 and returns what reached the file.
  std::string close_and_read() {
    close_file_channels(files, {1});
    return testing::read_file(dir.file("out.txt"));
  }
  testing::TempDir dir;
};

TEST_F(FileOutput, StatementsGiveExactBytes) {
  struct Item {
    enum Kind { text, tab, number, end } kind;
    std::string bytes;
    int n = 0;
    Ending ending = Ending::none;
  };
  struct Row {
    const char* what;
    std::vector<Item> items;
    std::string expect;
  };
  const std::string box = "\xB3";
  const std::string long_text(300, 'w');
  const Row rows[] = {
      {"empty box row: 73 columns and CR LF",
       {{Item::text, box},
        {Item::tab, "", 73},
        {Item::text, ""},
        {Item::text, box, 0, Ending::line_end}},
       box + std::string(71, ' ') + box + "\r\n"},
      {"tab past the column: CR LF first, then the blanks",
       {{Item::text, "abcdef"}, {Item::tab, "", 3}, {Item::text, "x", 0, Ending::line_end}},
       "abcdef\r\n  x\r\n"},
      {"tab 2 at column 1 writes nothing; tab 1, 0 and -5 a line end each",
       {{Item::text, "a"},
        {Item::tab, "", 2},
        {Item::tab, "", 1},
        {Item::text, "b"},
        {Item::tab, "", 0},
        {Item::text, "c"},
        {Item::tab, "", -5}},
       "a\r\nb\r\nc\r\n"},
      {"a 300-character line is written whole",
       {{Item::text, long_text, 0, Ending::line_end}},
       long_text + "\r\n"},
      {"the column wraps after 255: a tab measures from the wrapped column",
       {{Item::text, std::string(256, 'v')}, {Item::tab, "", 5}, {Item::text, "|"}},
       std::string(256, 'v') + "    |"},
      {"tabs are taken modulo 255",
       {{Item::text, "abc"},
        {Item::tab, "", 256},
        {Item::text, "d"},
        {Item::tab, "", 300},
        {Item::text, "e"}},
       "abc\r\nd" + std::string(43, ' ') + "e"},
      {"a file has room for zones the console has not",
       {{Item::text, std::string(60, 'z'), 0, Ending::next_zone}, {Item::text, "q"}},
       std::string(60, 'z') + std::string(10, ' ') + "q"},
      {"other control bytes take no column, CR resets it",
       {{Item::text, "ab\x1b\x0a"}, {Item::tab, "", 4}, {Item::text, "x\ry"}, {Item::tab, "", 3}},
       "ab\x1b\x0a x\ry "},
      {"numbers in print form, no fit rule",
       {{Item::text, std::string(78, '-')}, {Item::number, "", 0}, {Item::text, "|"}},
       std::string(78, '-') + " 5 |"},
      {"a statement ended without a line end leaves the line open",
       {{Item::text, "left"},
        {Item::end, ""},
        {Item::tab, "", 10},
        {Item::text, "right", 0, Ending::line_end}},
       "left     right\r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    open_output(1, "out.txt");
    Statement statement = file_statement(files, 1);
    for (const Item& item : row.items) {
      switch (item.kind) {
        case Item::text:
          statement.text(item.bytes, item.ending);
          break;
        case Item::tab:
          statement.tab(item.n);
          break;
        case Item::number:
          statement.number(5.0f);
          break;
        case Item::end:
          statement = file_statement(files, 1);
          break;
      }
    }
    EXPECT_EQ(close_and_read(), row.expect);
    // Nothing of a file statement reaches the console.
    EXPECT_EQ(row_text(screen(), 0), padded(""));
  }
}

TEST_F(FileOutput, ConsoleAndFileKeepSeparateColumns) {
  out().text("con");
  open_output(1, "out.txt");
  file_statement(files, 1).text("file text");
  // Back on the console, at the console's own column.
  out().text("sole").tab(10).text("!");
  file_statement(files, 1).tab(12).text("more", Ending::line_end);
  out().text("?");
  EXPECT_EQ(row_text(screen(), 0), padded("console  !?"));
  EXPECT_EQ(close_and_read(), "file text  more\r\n");
}

TEST_F(FileOutput, FileStatementChecksNumberAndMode) {
  testing::write_file(dir.file("in.txt"), "data\r\n");
  open_file_channel(files, dir.file("in.txt"), 2, kNoRecordLength, ChannelMode::sequential_input);
  open_output(3, "out3.txt");
  struct Row {
    const char* what;
    int number;
    int expect_error;
  };
  const Row rows[] = {
      {"zero", 0, error::bad_file_name_or_number},
      {"above 255", 256, error::bad_file_name_or_number},
      {"negative", -1, error::bad_file_name_or_number},
      {"not open", 7, error::bad_file_name_or_number},
      {"open for input", 2, error::bad_file_mode},
      {"open for output", 3, 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(error_of([&] { file_statement(files, row.number); }), row.expect_error);
  }
  close_all_channels(files);
}

}  // namespace
}  // namespace tally
