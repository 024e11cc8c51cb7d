#include "tallyset/color_chart.h"

namespace tally {
namespace {

// One chart row: three labels in three consecutive colours, starting at the zones of columns
// 28, 42 and 56. The first row leads with "Color 0 is BLACK", which reaches column 28 by itself;
// the others lead with two empty items, one zone each.
struct ChartRow {
  int first_color;
  const char* labels[3];
};

constexpr ChartRow kChartRows[] = {
    {1, {"Color 1", "Color 2", "Color 3"}},     {4, {"Color 4", "Color 5", "Color 6"}},
    {7, {"Color 7", "Color 8", "Color 9"}},     {10, {"Color 10", "Color 11", "Color 12"}},
    {13, {"Color 13", "Color 14", "Color 15"}},
};

}  // namespace

void write_color_chart(Console& console) {
  bool first_row = true;
  for (const ChartRow& row : kChartRows) {
    Statement row_line = console_statement(console);
    if (first_row) {
      // Black on the black background would not show, so colour 0 is named in light grey.
      set_console_color(console, 7);
      row_line.text("Color 0 is BLACK", Ending::next_zone);
      set_console_color(console, row.first_color);
    } else {
      set_console_color(console, row.first_color);
      row_line.text("", Ending::next_zone);
      row_line.text("", Ending::next_zone);
    }
    row_line.text(row.labels[0], Ending::next_zone);
    set_console_color(console, row.first_color + 1);
    row_line.text(row.labels[1], Ending::next_zone);
    set_console_color(console, row.first_color + 2);
    row_line.text(row.labels[2], Ending::line_end);
    first_row = false;
  }
}

}  // namespace tally
