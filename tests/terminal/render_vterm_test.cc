// The renderer's bytes shown on a real terminal emulator (libvterm): after every update the
// terminal must show exactly the model - every glyph, colour, blink, the cursor and its shape -
// however the model got there (typing, colour changes, scrolling, clearing, bells).

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>

#include "shared/cp437.h"
#include "shared/screen.h"
#include "shared/terminal_render.h"
#include "terminal/vterm_screen.h"

namespace tally::testing {
namespace {

void expect_shows(const VtermScreen& term, const Screen& model, const std::string& step) {
  SCOPED_TRACE(step);
  int mismatches = 0;
  for (int r = 0; r < kScreenRows && mismatches < 5; ++r) {
    for (int c = 0; c < kScreenColumns && mismatches < 5; ++c) {
      const Cell& want = cell_at(model, r, c);
      const ShownCell got = term.cell(r, c);
      const bool same = got.glyph == cp437_glyph_utf8(want.ch) &&
                        got.foreground == foreground_of(want.attribute) &&
                        got.background == background_of(want.attribute) &&
                        got.blink == blinking(want.attribute);
      if (!same) {
        ++mismatches;
        ADD_FAILURE() << "cell " << r << "," << c << ": shows '" << got.glyph << "' fg "
                      << got.foreground << " bg " << got.background << " blink " << got.blink
                      << ", model has byte " << int(want.ch) << " attribute "
                      << int(want.attribute);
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
    term.feed(render_screen(shown, model, {}, pending_bells));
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

}  // namespace
}  // namespace tally::testing
