#include "tallyset/dialog.h"

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "shared/config_file.h"
#include "shared/files.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "shared/screen.h"
#include "support/screen_rows.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"
#include "tallyset/keyboard_line.h"

namespace tally {
namespace {

void tallyset_body(Program& program) {
  run_tallyset(program.console, program.files, *program.keys);
}

using testing::file_exists;
using testing::read_file;
using testing::ScopedCurrentDir;
using testing::TempDir;
using testing::write_file;

// Keys for the dialog, all waiting from the start, with marks where a copy of the screen is
// taken: at a mark the screen is copied when the key after it is asked for, that is after every
// key before the mark has been shown.
class ScriptedKeys : public KeySource {
 public:
  explicit ScriptedKeys(const Screen& screen) : screen_(&screen) {}

  ScriptedKeys& type(std::string_view bytes) {
    for (unsigned char ch : bytes) steps_.push_back(byte_key(ch));
    return *this;
  }
  ScriptedKeys& press(Key key) {
    steps_.push_back(key);
    return *this;
  }
  /// Each answer typed and ended with Enter.
  ScriptedKeys& answer(std::initializer_list<std::string_view> answers) {
    for (std::string_view a : answers) type(a).type("\r");
    return *this;
  }
  ScriptedKeys& mark() {
    steps_.push_back(Mark{});
    return *this;
  }

  std::optional<Key> next_key() override {
    while (!steps_.empty() && std::holds_alternative<Mark>(steps_.front())) {
      shots.push_back(*screen_);
      steps_.pop_front();
    }
    if (steps_.empty()) return std::nullopt;
    const Key key = std::get<Key>(steps_.front());
    steps_.pop_front();
    return key;
  }
  void discard_pending() override { steps_.clear(); }

  std::vector<Screen> shots;

 private:
  struct Mark {};
  const Screen* screen_;
  std::deque<std::variant<Key, Mark>> steps_;
};

using testing::ExpectedRow;
using testing::Segment;

// Blanks in a segment are checked for the colour too, since zone blanks and line blanks take
// the colour of the item before them.
void expect_rows(const Screen& screen, const std::vector<ExpectedRow>& rows) {
  for (const ExpectedRow& expected : rows) {
    SCOPED_TRACE("row " + std::to_string(expected.row));
    EXPECT_EQ(row_text(screen, expected.row), testing::row_of(expected.segments));
    for (const Segment& s : expected.segments) {
      for (std::size_t i = 0; i < s.text.size(); ++i) {
        const int column = s.column + static_cast<int>(i);
        EXPECT_EQ(foreground_of(cell_at(screen, expected.row, column).attribute), s.color)
            << "column " << column;
      }
    }
  }
}

std::string blanks(int count) {
  return std::string(static_cast<std::size_t>(count), ' ');
}

const char kExampleFile[] =
    "My BBS\r\nC:\\BBS\r\nC:\\BBS\\TXT\\AVERAGE\r\ny\r\nn\r\n4, 14, 15, 7, 11, 1\r\n";

// The dialog runs in a temporary current directory, where it writes "tallymon.cfg", with no
// terminal on either side: no presenter, and no key prompt at the break or error end.
class Dialog : public ::testing::Test {
 protected:
  Dialog() { rt.keys = &keys; }
  int run() { return exit_status(run_program(rt, tallyset_body)); }
  std::string config_path() const { return dir.file(kConfigFileName); }

  TempDir dir;
  ScopedCurrentDir in_dir{dir.path()};
  Program rt{"TALLYSET", testing::real_files()};
  ScriptedKeys keys{rt.console.screen};
};

TEST_F(Dialog, FirstScreenRowByRow) {
  keys.answer({"My BBS", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y"}).type("n").mark().type("\r");
  keys.answer({"4", "14", "15", "7", "11", "1"});
  ASSERT_EQ(run(), 0);
  ASSERT_EQ(keys.shots.size(), 1u);
  const Screen& first = keys.shots[0];
  expect_rows(
      first,
      {
          {0, {}},
          {1, {{0, "TALLYSET - by Varnholt", 9}}},
          {2, {}},
          {3, {{0, "Enter Your BBS Name : My BBS", 10}}},
          {4, {}},
          {5, {{0, "Enter path to your USERS.DAT file (no trailing backslash) : C:\\BBS", 11}}},
          {6, {}},
          {7,
           {{0,
             "Input path and name of output file (no extension) : "
             "C:\\BBS\\TXT\\AVERAGE",
             12}}},
          {8, {}},
          {9, {{0, "Would you like the SysOp to be included (user #1) <y or n> : y", 13}}},
          {10, {}},
          {11,
           {{0,
             "Would you like a pause (%PA) at the end of the bulletins <y or n> "
             ": n",
             14}}},
          {12, {}},
          {24, {}},
      });
  EXPECT_EQ(first.row, 11);
  EXPECT_EQ(first.column, 69);
}

TEST_F(Dialog, SecondScreenRowByRow) {
  keys.answer({"My BBS", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y", "n"});
  keys.answer({"4", "14", "15", "7", "11", "1"});
  ASSERT_EQ(run(), 0);
  const Screen& second = rt.console.screen;
  // Chart labels start at columns 1, 29, 43 and 57 (counted from 1); the blanks up to the next
  // zone are in the colour of the item before them.
  expect_rows(second, {
                          {0, {}},
                          {1, {{0, "TALLYSET - by Varnholt", 9}}},
                          {2, {}},
                          {3,
                           {{0, "Color 0 is BLACK" + blanks(12), 7},
                            {28, "Color 1" + blanks(7), 1},
                            {42, "Color 2" + blanks(7), 2},
                            {56, "Color 3", 3}}},
                          {4,
                           {{0, blanks(28) + "Color 4" + blanks(7), 4},
                            {42, "Color 5" + blanks(7), 5},
                            {56, "Color 6", 6}}},
                          {5,
                           {{0, blanks(28) + "Color 7" + blanks(7), 7},
                            {42, "Color 8" + blanks(7), 8},
                            {56, "Color 9", 9}}},
                          {6,
                           {{0, blanks(28) + "Color 10" + blanks(6), 10},
                            {42, "Color 11" + blanks(6), 11},
                            {56, "Color 12", 12}}},
                          {7,
                           {{0, blanks(28) + "Color 13" + blanks(6), 13},
                            {42, "Color 14" + blanks(6), 14},
                            {56, "Color 15", 15}}},
                          {8, {}},
                          {9, {{0, "Input Color for the Border : 4", 10}}},
                          {10, {}},
                          {11, {{0, "Input Color for the Header : 14", 11}}},
                          {12, {}},
                          {13, {{0, "Input Color for your BBS Name : 15", 12}}},
                          {14, {}},
                          {15, {{0, "Input Color for the text in the bulletin : 7", 13}}},
                          {16, {}},
                          {17, {{0, "Input Color for the Information in the bulletin : 11", 14}}},
                          {18, {}},
                          {19, {{0, "Input Color for Background (0 to 7 only!) : 1", 15}}},
                          {20, {}},
                          {21, {{0, "Hang on, writing TALLYMON.CFG....", 9}}},
                          {22, {}},
                          {23, {}},
                          {24, {}},
                      });
  EXPECT_EQ(second.row, 23);
  EXPECT_EQ(second.column, 0);
}

TEST_F(Dialog, AnswersWrittenAsTyped) {
  struct Row {
    const char* what;
    std::function<void(ScriptedKeys&)> script;
    std::string file;
  };
  const Key home{Key::Kind::home};
  const Key left{Key::Kind::left};
  const Key ins{Key::Kind::insert};
  const std::vector<Row> rows = {
      {"the example",
       [](ScriptedKeys& k) {
         k.answer({"My BBS", "C:\\BBS", "C:\\BBS\\TXT\\AVERAGE", "y", "n", "4", "14", "15", "7",
                   "11", "1"});
       },
       kExampleFile},
      {"the example typed with edits; each question starts in overwrite mode",
       [&](ScriptedKeys& k) {
         k.type("My BXS").press(left).press(left).type("B\r");
         k.type("BBS").press(home).press(ins).type("C:\\\r");  // Enter while inserting
         k.type("X:\\BBS\\TXT\\AVERAGE").press(home).type("C\r");
         k.answer({"y", "n", "4", "14", "15", "7", "11", "1"});
       },
       kExampleFile},
      {"Enter at every question: five empty lines and the separators",
       [](ScriptedKeys& k) {
         k.answer({"", "", "", "", "", "", "", "", "", "", ""});
       },
       "\r\n\r\n\r\n\r\n\r\n, , , , , \r\n"},
      {"commas, quotes, blanks and Ctrl-Z stay as they are",
       [](ScriptedKeys& k) {
         k.answer({"Joe, Sue and Friends BBS", "  C:\\BBS  ", "\"quoted\"", "Y",
                   "a\x1A"
                   "b",
                   "4,5", " 1", "", "x", "99", "0 "});
       },
       "Joe, Sue and Friends BBS\r\n  C:\\BBS  \r\n\"quoted\"\r\nY\r\na\x1A"
       "b\r\n"
       "4,5,  1, , x, 99, 0 \r\n"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir case_dir;
    ScopedCurrentDir in_case_dir(case_dir.path());
    Program case_rt{"TALLYSET", testing::real_files()};
    ScriptedKeys case_keys{case_rt.console.screen};
    case_rt.keys = &case_keys;
    row.script(case_keys);
    ASSERT_EQ(exit_status(run_program(case_rt, tallyset_body)), 0);
    EXPECT_EQ(read_file(case_dir.file(kConfigFileName)), row.file);
  }
}

// The first screen as the second question begins, for answers to the first question that run
// to and past the right edge.
TEST_F(Dialog, LongAnswersWrap) {
  struct Row {
    const char* what;
    std::function<void(ScriptedKeys&)> first_answer;
    std::vector<ExpectedRow> rows;
  };
  const std::string prompt = "Enter Your BBS Name : ";  // 22 characters
  const std::string q2 = "Enter path to your USERS.DAT file (no trailing backslash) : ";
  const Key home{Key::Kind::home};
  const std::vector<Row> rows = {
      {"58 characters fill the row and leave no empty line",
       [](ScriptedKeys& k) { k.type(std::string(58, 'a')).type("\r"); },
       {{3, {{0, prompt + std::string(58, 'a'), 10}}}, {4, {}}, {5, {{0, q2, 11}}}, {6, {}}}},
      {"59 characters take a second row",
       [](ScriptedKeys& k) { k.type(std::string(59, 'a')).type("\r"); },
       {{3, {{0, prompt + std::string(58, 'a'), 10}}},
        {4, {{0, "a", 10}}},
        {5, {}},
        {6, {{0, q2, 11}}}}},
      {"accepted with the cursor on the first row: no blank row before the next question",
       [&](ScriptedKeys& k) { k.type(std::string(100, 'b')).press(home).type("\r"); },
       {{3, {{0, prompt + std::string(58, 'b'), 10}}},
        {4, {{0, std::string(42, 'b'), 10}}},
        {5, {{0, q2, 11}}},
        {6, {}}}},
      {"a wrapped answer erased again leaves no trace",
       [](ScriptedKeys& k) {
         k.type(std::string(100, 'c'))
             .type(
                 "\x1b"
                 "xy\r");
       },
       {{3, {{0, prompt + "xy", 10}}}, {4, {}}, {5, {{0, q2, 11}}}}},
      {"inserting at the start pushes the text across the edge",
       [&](ScriptedKeys& k) {
         k.type(std::string(58, 'd')).press(home).press(Key{Key::Kind::insert}).type("XY\r");
       },
       {{3, {{0, prompt + "XY" + std::string(56, 'd'), 10}}},
        {4, {{0, "dd", 10}}},
        {5, {{0, q2, 11}}}}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Program case_rt{"TALLYSET", testing::real_files()};
    ScriptedKeys case_keys{case_rt.console.screen};
    case_rt.keys = &case_keys;
    row.first_answer(case_keys);
    case_keys.mark();  // nothing follows: the run ends with error 62 at the second question
    EXPECT_EQ(exit_status(run_program(case_rt, tallyset_body)), error::input_past_end);
    ASSERT_EQ(case_keys.shots.size(), 1u);
    expect_rows(case_keys.shots[0], row.rows);
  }
}

TEST_F(Dialog, LongAnswersScrollTheSecondScreen) {
  // Every colour answer is 100 characters, so each question takes two rows and the screen
  // scrolls six times by the end: the top row shows the fourth chart row.
  const std::string prompts[] = {"Input Color for the Border : ",
                                 "Input Color for the Header : ",
                                 "Input Color for your BBS Name : ",
                                 "Input Color for the text in the bulletin : ",
                                 "Input Color for the Information in the bulletin : ",
                                 "Input Color for Background (0 to 7 only!) : "};
  const char fills[] = {'6', '7', '8', '9', 'A', 'B'};
  keys.answer({"", "", "", "", ""});
  for (char fill : fills) keys.type(std::string(100, fill)).type("\r");
  ASSERT_EQ(run(), 0);

  std::vector<ExpectedRow> rows = {
      {0,
       {{0, blanks(28) + "Color 10" + blanks(6), 10},
        {42, "Color 11" + blanks(6), 11},
        {56, "Color 12", 12}}},
      {1,
       {{0, blanks(28) + "Color 13" + blanks(6), 13},
        {42, "Color 14" + blanks(6), 14},
        {56, "Color 15", 15}}},
      {2, {}},
  };
  const int colors[] = {10, 11, 12, 13, 14, 15};
  for (int q = 0; q < 6; ++q) {
    const std::string line = prompts[q] + std::string(100, fills[q]);
    rows.push_back({3 + 3 * q, {{0, line.substr(0, 80), colors[q]}}});
    rows.push_back({4 + 3 * q, {{0, line.substr(80), colors[q]}}});
    if (q < 5) rows.push_back({5 + 3 * q, {}});
  }
  rows.push_back({20, {}});
  rows.push_back({21, {{0, "Hang on, writing TALLYMON.CFG....", 9}}});
  rows.push_back({22, {}});
  rows.push_back({23, {}});
  rows.push_back({24, {}});
  expect_rows(rt.console.screen, rows);
}

TEST_F(Dialog, StoppingEarlyLeavesTheOldFile) {
  struct Row {
    const char* what;
    bool old_file;
    std::string_view typed;
    int status;
    int row;
    std::string row_start;
  };
  const Row rows[] = {
      {"Ctrl-C after My B", true, "My B\x03", kBreakExitStatus, 3,
       "Enter Your BBS Name : My B*Break*"},
      {"Ctrl-C with no old file", false, "My B\x03", kBreakExitStatus, 3,
       "Enter Your BBS Name : My B*Break*"},
      {"input ending on the second screen", true, "My BBS\r\r\r\r\r4\r", error::input_past_end, 12,
       "Input past end of file in module TALLYSET at address "},
      {"input ending at the last answer", false, "\r\r\r\r\r\r\r\r\r\r1", error::input_past_end, 20,
       "Input past end of file in module TALLYSET at address "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir case_dir;
    ScopedCurrentDir in_case_dir(case_dir.path());
    const std::string old = "old\r\nbytes\r\n";
    if (row.old_file) write_file(case_dir.file(kConfigFileName), old);
    Program case_rt{"TALLYSET", testing::real_files()};
    ScriptedKeys case_keys{case_rt.console.screen};
    case_rt.keys = &case_keys;
    case_keys.type(row.typed);
    EXPECT_EQ(exit_status(run_program(case_rt, tallyset_body)), row.status);
    if (row.old_file) {
      EXPECT_EQ(read_file(case_dir.file(kConfigFileName)), old);
    } else {
      EXPECT_FALSE(file_exists(case_dir.file(kConfigFileName)));
    }
    EXPECT_EQ(row_text(case_rt.console.screen, row.row).substr(0, row.row_start.size()),
              row.row_start);
  }
}

// The line entry by itself, on a screen with no dialog around it.
class KeyboardLine : public ::testing::Test {
 protected:
  KeyboardLine() { rt.keys = &keys; }
  Screen& screen() { return rt.console.screen; }
  Program rt{"TALLYSET", testing::real_files()};
  ScriptedKeys keys{rt.console.screen};
};

TEST_F(KeyboardLine, ReturnsTheWholeLineAndEndsItWhereTheCursorStands) {
  keys.type("  a, \"b\"  ").press(Key{Key::Kind::home}).type("\r");
  EXPECT_EQ(read_keyboard_line(rt.console, keys, "P: "), "  a, \"b\"  ");
  EXPECT_EQ(row_text(screen(), 0).substr(0, 13), "P:   a, \"b\"  ");
  EXPECT_EQ(screen().row, 1);
  EXPECT_EQ(screen().column, 0);
}

TEST_F(KeyboardLine, CursorShapeShowsTheMode) {
  const Key ins{Key::Kind::insert};
  keys.mark().type("a").press(ins).mark().type("b").mark().press(ins).mark().press(ins);
  keys.type("\r").mark().type("\r");
  read_keyboard_line(rt.console, keys, "P: ");
  read_keyboard_line(rt.console, keys, "Q: ");
  ASSERT_EQ(keys.shots.size(), 5u);
  EXPECT_EQ(keys.shots[0].cursor_shape, CursorShape::underline);  // a line starts in overwrite
  EXPECT_EQ(keys.shots[1].cursor_shape, CursorShape::block);
  EXPECT_EQ(keys.shots[2].cursor_shape, CursorShape::block);  // typing leaves insert mode on
  EXPECT_EQ(keys.shots[3].cursor_shape, CursorShape::underline);
  EXPECT_EQ(keys.shots[4].cursor_shape, CursorShape::underline);  // the next line, after Enter
}

TEST_F(KeyboardLine, RefusedAndBellOnlyKeysSoundTheBell) {
  keys.type(std::string(255, 'z')).type("y").press(Key{Key::Kind::up}).type("\x07\r");
  EXPECT_EQ(read_keyboard_line(rt.console, keys, "P: "), std::string(255, 'z'));
  EXPECT_EQ(rt.console.pending_bells, 3);  // nobody presents, so none has been sounded yet
}

TEST_F(KeyboardLine, ControlCharactersShowAsTheirBytes) {
  keys.type(
      "a\x01\x1A"
      "b\r");
  read_keyboard_line(rt.console, keys, "");
  EXPECT_EQ(row_text(screen(), 0).substr(0, 4),
            "a\x01\x1A"
            "b");
}

TEST_F(KeyboardLine, TypingAtTheBottomScrolls) {
  screen_move_cursor(screen(), 23, 0);
  keys.type(std::string(100, 'q')).mark().type("\r");
  read_keyboard_line(rt.console, keys, "P: ");
  ASSERT_EQ(keys.shots.size(), 1u);
  const Screen& typed = keys.shots[0];
  EXPECT_EQ(row_text(typed, 22), "P: " + std::string(77, 'q'));
  EXPECT_EQ(row_text(typed, 23), std::string(23, 'q') + blanks(57));
  EXPECT_EQ(typed.row, 23);
  EXPECT_EQ(typed.column, 23);
  // Enter at the bottom row scrolls once more; the bottom line of the screen is never used.
  EXPECT_EQ(row_text(screen(), 21), "P: " + std::string(77, 'q'));
  EXPECT_EQ(row_text(screen(), 23), blanks(80));
  EXPECT_EQ(row_text(screen(), 24), blanks(80));
}

}  // namespace
}  // namespace tally
