// The renderer's bytes shown on a real terminal emulator (libvterm): after every update the
// terminal must show exactly the model - every glyph, colour, blink, the cursor and its shape -
// however the model got there (typing, colour changes, scrolling, clearing, bells, rows shifted
// by edits, answers typed and edited with the line editor). A blank shows nothing of its
// foreground, so for a blank only its background and blinking are compared; no cell may carry
// any other attribute (underline, reverse video and the like would show on a blank).

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <iterator>
#include <optional>
#include <random>
#include <string>

#include "shared/console.h"
#include "shared/cp437.h"
#include "shared/screen.h"
#include "shared/terminal_posix.h"
#include "shared/terminal_render.h"
#include "tallyset/keyboard_line.h"
#include "terminal/vterm_screen.h"

namespace tally::testing {
namespace {

// The model's cells, cursor and cursor shape on the terminal; on a terminal wider than the model
// the columns beyond its 80 hold only blanks.
void expect_shows(const VtermScreen& term, const Screen& model, const std::string& step) {
  SCOPED_TRACE(step);
  int mismatches = 0;
  for (int r = 0; r < kScreenRows && mismatches < 5; ++r) {
    for (int c = 0; c < kScreenColumns && mismatches < 5; ++c) {
      const Cell& want = cell_at(model, r, c);
      const ShownCell got = term.cell(r, c);
      const std::string glyph(cp437_glyph_utf8(want.ch));
      bool same = got.glyph == glyph && got.background == background_of(want.attribute) &&
                  got.blink == blinking(want.attribute) && !got.decorated;
      if (glyph != " ") same = same && got.foreground == foreground_of(want.attribute);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "cell " << r << "," << c << ": shows '" << got.glyph << "' fg "
                      << got.foreground << " bg " << got.background << " blink " << got.blink
                      << " decorated " << got.decorated << ", model has byte " << int(want.ch)
                      << " attribute " << int(want.attribute);
      }
    }
    for (int c = kScreenColumns; c < term.columns() && mismatches < 5; ++c) {
      if (term.cell(r, c).glyph != " ") {
        ++mismatches;
        ADD_FAILURE() << "cell " << r << "," << c << " beyond the model shows '"
                      << term.cell(r, c).glyph << "'";
      }
    }
  }
  const int column = model.column > kScreenColumns - 1 ? kScreenColumns - 1 : model.column;
  EXPECT_EQ(term.cursor(), (CursorPosition{model.row, column}));
  EXPECT_TRUE(term.cursor_visible());
  EXPECT_EQ(term.cursor_shape(), model.cursor_shape == CursorShape::block ? 1 : 2);
}

// One random change of the kinds the programs make, drawn from a fixed seed.
std::string change(Screen& s, int& bells, std::mt19937& random) {
  const unsigned pick = random() % 100;
  if (pick < 55) {
    const int count = 1 + static_cast<int>(random() % 12);
    for (int i = 0; i < count; ++i) screen_put(s, static_cast<std::uint8_t>(random() % 256));
    return "put " + std::to_string(count);
  }
  if (pick < 70) {
    screen_line_end(s);
    return "line end";
  }
  if (pick < 80) {
    screen_set_foreground(s, static_cast<int>(random() % 32));
    return "foreground";
  }
  if (pick < 84) {
    s.attribute = make_attribute(static_cast<int>(random() % 16), static_cast<int>(random() % 8),
                                 random() % 4 == 0);
    screen_clear(s);
    return "clear";
  }
  if (pick < 92) {
    screen_move_cursor(s, static_cast<int>(random() % kScrollRows),
                       static_cast<int>(random() % (kScreenColumns + 1)));
    return "move";
  }
  if (pick < 96) {
    s.cursor_shape =
        s.cursor_shape == CursorShape::block ? CursorShape::underline : CursorShape::block;
    return "shape";
  }
  ++bells;
  return "bell";
}

class RenderOnTerminal : public ::testing::TestWithParam<int> {};

TEST_P(RenderOnTerminal, TerminalShowsTheModelAfterEveryUpdate) {
  const int rows = GetParam() == 0 ? 25 : 31;
  const int columns = GetParam() == 0 ? 80 : 100;
  VtermScreen term(rows, columns);
  term.feed("old text of the shell\r\n$ ");
  std::mt19937 random(20240611u + static_cast<unsigned>(GetParam()));
  Screen model;
  screen_clear(model);
  term.feed(render_full_screen(model));
  expect_shows(term, model, "first repaint");
  Screen shown = model;
  int bells = 0;
  for (int step = 0; step < 3000 && !HasFailure(); ++step) {
    std::string what;
    const int batch = 1 + static_cast<int>(random() % 4);
    int pending_bells = 0;
    for (int i = 0; i < batch; ++i) what += change(model, pending_bells, random) + "; ";
    bells += pending_bells;
    RenderOptions options;
    options.terminal_columns = columns;
    term.feed(render_screen(shown, model, options, pending_bells));
    shown = model;
    expect_shows(term, model, "step " + std::to_string(step) + ": " + what);
  }
  EXPECT_EQ(term.bells(), bells);
  // Outside the model's 80 x 25 the terminal stays blank.
  for (int r = 0; r < rows; ++r) {
    for (int c = r < kScreenRows ? kScreenColumns : 0; c < columns; ++c) {
      ASSERT_EQ(term.cell(r, c).glyph, " ") << r << "," << c;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(TerminalSizes, RenderOnTerminal, ::testing::Values(0, 1),
                         [](const auto& info) {
                           return info.param == 0 ? std::string("Exact") : std::string("Larger");
                         });

// Moves the cells of `row` from `column` on one place right (`incoming` enters at `column`, the
// last cell drops out) or left (`incoming` enters in the last column), as an insert or a delete
// in an answer does.
void shift_right(Screen& s, int row, int column, Cell incoming) {
  for (int c = kScreenColumns - 1; c > column; --c) cell_at(s, row, c) = cell_at(s, row, c - 1);
  cell_at(s, row, column) = incoming;
}

void shift_left(Screen& s, int row, int column, Cell incoming) {
  for (int c = column; c < kScreenColumns - 1; ++c) cell_at(s, row, c) = cell_at(s, row, c + 1);
  cell_at(s, row, kScreenColumns - 1) = incoming;
}

// Rows shifted by one cell, in every colour situation of the cells moved and of the cell that
// comes in: the terminal shows the model afterwards, on a terminal of exactly 80 columns (where
// the renderer shifts with insert- and delete-character) and on a wider one (where it draws).
TEST(RenderOnTerminalShift, RowsShiftedByOneCell) {
  const std::uint8_t green = make_attribute(10, 0, false);
  const std::uint8_t blue_on_red = make_attribute(9, 4, false);
  const std::uint8_t blinking_yellow = make_attribute(14, 1, true);
  const struct {
    const char* what;
    std::function<void(Screen&)> change;
  } cases[] = {
      {"insert in a row",
       [&](Screen& s) {
         shift_right(s, 5, 30, Cell{'X', green});
       }},
      {"delete in a row",
       [&](Screen& s) {
         shift_left(s, 5, 30, Cell{' ', green});
       }},
      {"insert at column 1",
       [&](Screen& s) {
         shift_right(s, 5, 0, Cell{'X', green});
       }},
      {"insert into a full row",
       [&](Screen& s) {
         shift_right(s, 7, 10, Cell{'Y', blue_on_red});
       }},
      {"delete from a full row, a character comes in",
       [&](Screen& s) {
         shift_left(s, 7, 10, Cell{'Z', green});
       }},
      {"delete, a blank of other colours comes in",
       [&](Screen& s) {
         shift_left(s, 5, 30, Cell{' ', blue_on_red});
       }},
      {"delete, a blinking blank comes in",
       [&](Screen& s) {
         shift_left(s, 5, 30, Cell{' ', blinking_yellow});
       }},
      {"coloured and blinking cells moved",
       [&](Screen& s) {
         shift_right(s, 9, 3, Cell{'c', blinking_yellow});
         shift_left(s, 10, 3, Cell{' ', green});
       }},
      {"the 25th row",
       [&](Screen& s) {
         shift_left(s, 24, 5, Cell{' ', green});
       }},
      {"an answer wrapped over rows",
       [&](Screen& s) {
         const Cell carried = cell_at(s, 5, kScreenColumns - 1);
         shift_right(s, 5, 40, Cell{'I', green});
         shift_right(s, 6, 0, carried);
         screen_move_cursor(s, 5, 41);
       }},
      {"delete then insert on the same row at once",
       [&](Screen& s) {
         shift_left(s, 5, 20, Cell{' ', green});
         shift_right(s, 5, 50, Cell{'J', green});
       }},
  };
  for (const int columns : {80, 100}) {
    for (const auto& one : cases) {
      SCOPED_TRACE(std::string(one.what) + ", " + std::to_string(columns) + " columns");
      VtermScreen term(25, columns);
      Screen model;
      model.attribute = green;
      screen_clear(model);
      screen_move_cursor(model, 5, 0);
      for (int i = 0; i < 60; ++i) screen_put(model, static_cast<std::uint8_t>('a' + i % 26));
      screen_move_cursor(model, 6, 0);
      for (int i = 0; i < 70; ++i) screen_put(model, static_cast<std::uint8_t>('A' + i % 26));
      model.attribute = blue_on_red;
      screen_move_cursor(model, 7, 0);
      for (int i = 0; i < 80; ++i) screen_put(model, static_cast<std::uint8_t>('0' + i % 10));
      for (int r : {9, 10, 24}) {
        screen_move_cursor(model, r, 0);
        for (int i = 0; i < 30; ++i) {
          model.attribute = i % 3 == 0 ? blinking_yellow : i % 3 == 1 ? blue_on_red : green;
          screen_put(model, static_cast<std::uint8_t>(i % 2 ? 0xB3 : 'k'));
        }
      }
      model.attribute = green;
      screen_move_cursor(model, 5, 30);
      RenderOptions options;
      options.terminal_columns = columns;
      term.feed(render_full_screen(model, options));
      Screen shown = model;
      one.change(model);
      term.feed(render_screen(shown, model, options));
      expect_shows(term, model, "after the shift");
      for (int r = 0; r < kScreenRows; ++r) {
        for (int c = kScreenColumns; c < columns; ++c) {
          ASSERT_EQ(term.cell(r, c).glyph, " ") << r << "," << c;
        }
      }
    }
  }
}

// A long answer over three rows, as the dialog shows one: after its prompt on row 4, on the
// whole of row 5 and on part of row 6, the cleared screen's blanks in light grey and the answer in
// light green. A character inserted or deleted in it moves the rest of the text over one or both
// row ends; its runs of like letters let a shift be made anywhere in a run. After every edit, at
// 80, 81 and 100 columns and with the terminal's line wrap on and off, the terminal shows the
// model cell for cell and nothing beyond its 80 columns.
TEST(RenderOnTerminalShift, EditsMoveTheTextOverRowEnds) {
  const std::uint8_t grey = make_attribute(7, 0, false);
  const std::uint8_t green = make_attribute(10, 0, false);
  constexpr int kStart = 3 * kScreenColumns + 22;
  std::string text;
  for (int i = 0; text.size() < 200; ++i) text.append(1 + i % 3, static_cast<char>('a' + i % 26));
  text.resize(200);
  for (const int columns : {80, 81, 100}) {
    for (const bool wrap : {true, false}) {
      SCOPED_TRACE(std::to_string(columns) + " columns, line wrap " + (wrap ? "on" : "off"));
      VtermScreen term(kScreenRows, columns);
      if (!wrap) term.feed("\x1b[?7l");
      RenderOptions options;
      options.terminal_columns = columns;
      options.terminal_rows = kScreenRows;
      Screen model;
      model.attribute = grey;
      screen_clear(model);
      model.attribute = green;
      auto cell = [&model](int index) -> Cell& {
        return cell_at(model, index / kScreenColumns, index % kScreenColumns);
      };
      for (std::size_t i = 0; i < text.size(); ++i)
        cell(kStart + static_cast<int>(i)) = Cell{static_cast<std::uint8_t>(text[i]), green};
      int length = static_cast<int>(text.size());
      screen_move_cursor(model, 3, 22);
      term.feed(render_full_screen(model, options));
      Screen shown = model;
      for (int step = 0; step < 160 && !HasFailure(); ++step) {
        const int at = kStart + (step * 37) % 150;
        const int end = kStart + length;
        std::string what;
        if (step % 3 != 2 && length < 250) {
          for (int i = end; i > at; --i) cell(i) = cell(i - 1);
          cell(at) = Cell{static_cast<std::uint8_t>('A' + step % 26), green};
          ++length;
          screen_move_cursor(model, (at + 1) / kScreenColumns, (at + 1) % kScreenColumns);
          what = "insert at " + std::to_string(at);
        } else {
          for (int i = at; i + 1 < end; ++i) cell(i) = cell(i + 1);
          cell(end - 1) = Cell{' ', green};
          --length;
          screen_move_cursor(model, at / kScreenColumns, at % kScreenColumns);
          what = "delete at " + std::to_string(at);
        }
        term.feed(render_screen(shown, model, options));
        shown = model;
        expect_shows(term, model, "step " + std::to_string(step) + ": " + what);
      }
    }
  }
}

// Text running over rows, as a long answer does, edited at random: a character inserted or
// deleted moves the rest of the text by one cell across the row ends, and a blank of the text's
// colour or of some other (another foreground, another background, blinking) comes in at its
// end; in between the text is rewritten, the screen cleared in other colours and changed in the
// ways of the test above. In several colour schemes, at 80 and 100 columns, the terminal shows
// the model after every update.
TEST(RenderOnTerminalEdits, RandomEditsOfTextOverRows) {
  const std::uint8_t palette[] = {
      make_attribute(7, 0, false), make_attribute(10, 0, false), make_attribute(14, 1, false),
      make_attribute(9, 4, true),  make_attribute(0, 7, false),  make_attribute(15, 0, true),
      make_attribute(3, 1, false), make_attribute(12, 0, false),
  };
  constexpr int kLimit = kScrollRows * kScreenColumns;  // the text stays within rows 1 to 24
  for (const int columns : {80, 100}) {
    for (unsigned scheme = 0; scheme < 4 && !HasFailure(); ++scheme) {
      SCOPED_TRACE(std::to_string(columns) + " columns, scheme " + std::to_string(scheme));
      std::mt19937 random(977u * scheme + static_cast<unsigned>(columns));
      auto pick = [&] { return palette[random() % std::size(palette)]; };
      VtermScreen term(kScreenRows, columns);
      RenderOptions options;
      options.terminal_columns = columns;
      Screen model;
      model.attribute = palette[scheme];  // the blanks' colours
      screen_clear(model);
      term.feed(render_full_screen(model, options));
      expect_shows(term, model, "first repaint");
      Screen shown = model;
      int start = 0;  // cell index of the text's first cell
      int length = 0;
      auto cell = [&model](int index) -> Cell& {
        return cell_at(model, index / kScreenColumns, index % kScreenColumns);
      };
      auto new_text = [&] {
        start = static_cast<int>(random() % (kLimit - 40));
        length = 1 + static_cast<int>(random() % 255);
        length = std::min(length, kLimit - 1 - start);
        // The text in one colour, its last few cells perhaps in others.
        const std::uint8_t colour = random() % 4 == 0 ? pick() : palette[(scheme + 1) % 8];
        for (int i = 0; i < length; ++i) {
          cell(start + i) = Cell{static_cast<std::uint8_t>('a' + (i * 7) % 26),
                                 i + 3 > length && random() % 2 == 0 ? pick() : colour};
        }
      };
      new_text();
      for (int step = 0; step < 1500 && !HasFailure(); ++step) {
        std::string what;
        int bells = 0;
        const int batch = random() % 3 == 0 ? 2 : 1;
        for (int b = 0; b < batch; ++b) {
          const unsigned kind = random() % 100;
          const int end = start + length;
          const int at = start + (length > 0 ? static_cast<int>(random() % length) : 0);
          if (kind < 45 && end < kLimit) {
            for (int i = end; i > at; --i) cell(i) = cell(i - 1);
            cell(at) = Cell{static_cast<std::uint8_t>('A' + random() % 26),
                            random() % 3 == 0 ? pick() : cell(at).attribute};
            ++length;
            screen_move_cursor(model, (at + 1) / kScreenColumns, (at + 1) % kScreenColumns);
            what += "insert at " + std::to_string(at) + "; ";
          } else if (kind < 85 && length > 1) {
            for (int i = at; i + 1 < end; ++i) cell(i) = cell(i + 1);
            cell(end - 1) = Cell{' ', random() % 2 == 0 ? palette[scheme] : pick()};
            --length;
            screen_move_cursor(model, at / kScreenColumns, at % kScreenColumns);
            what += "delete at " + std::to_string(at) + "; ";
          } else if (kind < 90) {
            new_text();
            what += "new text; ";
          } else if (kind < 93) {
            model.attribute = pick();
            screen_clear(model);
            length = 0;
            what += "clear; ";
          } else {
            what += change(model, bells, random) + "; ";
          }
          if (random() % 5 == 0) {
            model.cursor_shape = random() % 2 == 0 ? CursorShape::block : CursorShape::underline;
          }
        }
        term.feed(render_screen(shown, model, options, bells));
        shown = model;
        expect_shows(term, model, "step " + std::to_string(step) + ": " + what);
      }
    }
  }
}

// Stands where the terminal presenter stands: renders each update of the console against what
// was shown before, hands the bytes to the terminal and compares it with the model.
class CheckedPresenter : public ConsolePresenter {
 public:
  CheckedPresenter(VtermScreen& term, const RenderOptions& options)
      : term_(&term), options_(options) {}
  void row_departed(std::string_view) override {}
  void present(const Screen& screen, const ConsoleUpdate& update) override {
    term_->feed(drawn_ ? render_screen(shown_, screen, options_, update.bells)
                       : render_full_screen(screen, options_, update.bells));
    drawn_ = true;
    shown_ = screen;
    expect_shows(*term_, screen, "update " + std::to_string(++updates_) + " after " + last_key);
  }
  void finish(const Screen&, const ConsoleUpdate&) override {}
  std::string last_key;

 private:
  VtermScreen* term_;
  RenderOptions options_;
  Screen shown_;
  bool drawn_ = false;
  int updates_ = 0;
};

// Keys as the dialog's operator might press them while editing an answer: mostly letters, and
// every editing key; `count` of them, then Enter.
class RandomEditKeys : public KeySource {
 public:
  RandomEditKeys(std::mt19937& random, int count, CheckedPresenter& presenter)
      : random_(&random), left_(count), presenter_(&presenter) {}
  std::optional<Key> next_key() override {
    if (left_ <= 0 || ::testing::Test::HasFailure()) {
      presenter_->last_key = "Enter";
      return byte_key('\r');
    }
    --left_;
    using Kind = Key::Kind;
    static const struct {
      const char* name;
      Key key;
      int weight;
    } kKeys[] = {
        {"a letter", byte_key('a'), 40},
        {"Backspace", byte_key(0x08), 10},
        {"Del", Key{Kind::del}, 10},
        {"Left", Key{Kind::left}, 10},
        {"Right", Key{Kind::right}, 5},
        {"Home", Key{Kind::home}, 3},
        {"End", Key{Kind::end}, 3},
        {"Ctrl-Left", Key{Kind::ctrl_left}, 3},
        {"Ctrl-Right", Key{Kind::ctrl_right}, 3},
        {"Ins", Key{Kind::insert}, 6},
        {"Tab", byte_key(0x09), 2},
        {"Ctrl-E", byte_key(0x05), 1},
        {"Esc", byte_key(0x1B), 1},
        {"a blank", byte_key(' '), 3},
    };
    int total = 0;
    for (const auto& k : kKeys) total += k.weight;
    int pick = static_cast<int>((*random_)() % static_cast<unsigned>(total));
    for (const auto& k : kKeys) {
      if (pick < k.weight) {
        Key key = k.key;
        if (key.kind == Kind::byte && key.value == 'a') key.value = 'a' + (*random_)() % 26;
        presenter_->last_key = k.name;
        return key;
      }
      pick -= k.weight;
    }
    return byte_key('x');
  }
  void discard_pending() override {}

 private:
  std::mt19937* random_;
  int left_;
  CheckedPresenter* presenter_;
};

// tallyset's line entry typing and editing answers at random, each answer in a colour other
// than the blanks' of the cleared screen, as the dialog shows its questions: after every key the
// terminal shows the model, at 80 and 100 columns.
TEST(RenderOnTerminalEdits, AnswersTypedAndEditedWithTheLineEditor) {
  for (const int columns : {80, 100}) {
    for (const int blanks : {7, 14}) {
      SCOPED_TRACE(std::to_string(columns) + " columns, blanks in colour " +
                   std::to_string(blanks));
      std::mt19937 random(31u * static_cast<unsigned>(columns + blanks));
      VtermScreen term(kScreenRows, columns);
      RenderOptions options;
      options.terminal_columns = columns;
      CheckedPresenter presenter(term, options);
      Console console;
      console.presenter = &presenter;
      console_set_foreground(console, blanks);
      console_clear(console);
      for (int question = 0; question < 12 && !HasFailure(); ++question) {
        console_set_foreground(console, 9 + question % 7);
        RandomEditKeys keys(random, 150 + static_cast<int>(random() % 250), presenter);
        read_keyboard_line(console, keys, "Enter Your BBS Name : ");
        console_line_end(console);
      }
    }
  }
}

// Writing long text fills the screen and scrolls it many times; the terminal follows with its
// scroll region and never shows a stale row, and the 25th row is never touched.
TEST(RenderOnTerminalScroll, LongOutputScrollsRowsOneToTwentyFour) {
  VtermScreen term(25, 80);
  Screen model;
  screen_clear(model);
  screen_move_cursor(model, 24, 0);
  screen_put(model, 'Z');  // the 25th row holds something that must stay
  screen_move_cursor(model, 0, 0);
  term.feed(render_full_screen(model));
  Screen shown = model;
  for (int line = 0; line < 100; ++line) {
    screen_set_foreground(model, 9 + line % 7);
    const std::string text = "line " + std::to_string(line) + std::string(line % 90, '*');
    for (char ch : text) screen_put(model, static_cast<std::uint8_t>(ch));
    screen_line_end(model);
    term.feed(render_screen(shown, model));
    shown = model;
    expect_shows(term, model, "line " + std::to_string(line));
    if (HasFailure()) break;
  }
  EXPECT_EQ(term.row_text(24), "Z");
}

// The bytes a presenter has written to the pipe so far.
std::string drain_pipe(int fd) {
  std::string bytes;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) {
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
  return bytes;
}

// On a terminal of 24 rows the presenter shows the model's rows 1 to 24, and rows 2 to 25 while
// the cursor or text is on row 25, repainting the whole screen when the view moves.
TEST(PresenterOnTwentyFourRows, ViewFollowsTheLastRow) {
  int pipe_fds[2];
  ASSERT_EQ(pipe(pipe_fds), 0);
  fcntl(pipe_fds[0], F_SETFL, O_NONBLOCK);
  VtermScreen term(24, 80);
  TerminalRestore restore;
  RenderOptions options;
  options.rows = 24;
  TerminalPresenter presenter(pipe_fds[1], options, restore);
  Console console;
  console.presenter = &presenter;

  // Shows model rows `top` to `top` + 23 and the cursor among them; `repainted`: the whole
  // screen was drawn again.
  auto expect_view = [&](int top, bool repainted, const std::string& step) {
    SCOPED_TRACE(step);
    const std::string bytes = drain_pipe(pipe_fds[0]);
    term.feed(bytes);
    EXPECT_EQ(bytes.find("\x1b[2J") != std::string::npos, repainted);
    for (int r = 0; r < 24; ++r) {
      std::string want = row_text(console.screen, top + r);
      while (!want.empty() && want.back() == ' ') want.pop_back();
      EXPECT_EQ(term.row_text(r), want) << "terminal row " << r;
    }
    EXPECT_EQ(term.cursor().row, console.screen.row - top);
  };

  console_clear(console);
  expect_view(0, true, "first update");
  for (int i = 1; i <= 30; ++i) {
    console_write(console, "row " + std::to_string(i));
    console_line_end(console);
  }
  expect_view(0, false, "scrolled within rows 1 to 24");
  console_move_cursor(console, 24, 0, CursorShape::underline);
  console_write(console, "the last row");
  expect_view(1, true, "text on row 25");
  console_write(console, " goes on");
  expect_view(1, false, "more on row 25");
  console_move_cursor(console, 3, 0, CursorShape::underline);
  console_present(console);
  expect_view(1, false, "the cursor up, the text still on row 25");
  console_clear(console);
  expect_view(0, true, "cleared");
  close(pipe_fds[0]);
  close(pipe_fds[1]);
}

}  // namespace
}  // namespace tally::testing
