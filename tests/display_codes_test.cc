#include "shared/display_codes.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tally {
namespace {

using Kind = DisplayStep::Kind;

DisplayStep glyphs(std::string bytes) {
  return {Kind::glyphs, std::move(bytes), 0};
}
DisplayStep step(Kind kind, int color = 0) {
  return {kind, "", color};
}

// |00 to |15 are foregrounds, |16 to |23 the backgrounds 0 to 7; %CL and %PA act; CR LF and a
// lone LF end a line, a lone CR goes back; anything else, a "|" without its code included, is
// shown as it stands.
TEST(DisplayCodes, EachCodeIsOneStepAndEverythingElseIsShown) {
  struct Row {
    std::string text;
    std::vector<DisplayStep> steps;
  };
  const Row rows[] = {
      {"", {}},
      {"abc", {glyphs("abc")}},
      {"|00|09|15",
       {step(Kind::foreground, 0), step(Kind::foreground, 9), step(Kind::foreground, 15)}},
      {"|16|17|23",
       {step(Kind::background, 0), step(Kind::background, 1), step(Kind::background, 7)}},
      {"|24|99|1a|a1", {glyphs("|24|99|1a|a1")}},
      {"a|1", {glyphs("a|1")}},
      {"||07x", {glyphs("|"), step(Kind::foreground, 7), glyphs("x")}},
      {"%CL%PA", {step(Kind::clear_screen), step(Kind::pause)}},
      {"%cl%pa%C%", {glyphs("%cl%pa%C%")}},
      {"a\r\nb\nc\rd",
       {glyphs("a"), step(Kind::line_end), glyphs("b"), step(Kind::line_end), glyphs("c"),
        step(Kind::line_start), glyphs("d")}},
      {"\n\r\r\n", {step(Kind::line_end), step(Kind::line_start), step(Kind::line_end)}},
      {"\xB3\x01\t\x1b", {glyphs("\xB3\x01\t\x1b")}},
      {"%CL|11|17\r\n\xDA",
       {step(Kind::clear_screen), step(Kind::foreground, 11), step(Kind::background, 1),
        step(Kind::line_end), glyphs("\xDA")}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.text);
    EXPECT_EQ(display_steps(row.text), row.steps);
  }
}

// On the console: the colours become the cells' attributes, %CL blanks the screen in the
// colours of the moment, a full line wraps and a lone CR writes over the start of its line.
TEST(DisplayCodes, StepsChangeTheConsoleModel) {
  Console console;
  for (const DisplayStep& s : display_steps("xx\r\n|14|20AB\rC|07|16%CL|12|18D"))
    show_display_step(console, s);
  const Screen& screen = console.screen;
  EXPECT_EQ(cell_at(screen, 0, 0), (Cell{'D', make_attribute(12, 2, false)}));
  EXPECT_EQ(cell_at(screen, 0, 1), (Cell{' ', make_attribute(7, 0, false)}));
  EXPECT_EQ(cell_at(screen, 1, 0), (Cell{' ', make_attribute(7, 0, false)}));

  Console before_clear;
  for (const DisplayStep& s : display_steps("xx\r\n|14|20AB\rC"))
    show_display_step(before_clear, s);
  EXPECT_EQ(cell_at(before_clear.screen, 0, 0), (Cell{'x', make_attribute(7, 0, false)}));
  EXPECT_EQ(cell_at(before_clear.screen, 1, 0), (Cell{'C', make_attribute(14, 4, false)}));
  EXPECT_EQ(cell_at(before_clear.screen, 1, 1), (Cell{'B', make_attribute(14, 4, false)}));

  Console wrapping;
  for (const DisplayStep& s : display_steps(std::string(81, 'w') + "\r\nz"))
    show_display_step(wrapping, s);
  EXPECT_EQ(cell_at(wrapping.screen, 0, 79).ch, 'w');
  EXPECT_EQ(cell_at(wrapping.screen, 1, 0).ch, 'w');
  EXPECT_EQ(cell_at(wrapping.screen, 2, 0).ch, 'z');

  // 80 columns and then the line end: one row, the line end only leaves it.
  Console exactly;
  for (const DisplayStep& s : display_steps(std::string(80, 'e') + "\r\nz"))
    show_display_step(exactly, s);
  EXPECT_EQ(cell_at(exactly.screen, 1, 0).ch, 'z');
}

}  // namespace
}  // namespace tally
