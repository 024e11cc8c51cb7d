#include "tallymon/bulletins.h"

#include <array>
#include <cstddef>
#include <initializer_list>
#include <string>
#include <string_view>

#include "shared/statistics.h"
#include "shared/text_output.h"

namespace tally {
namespace {

// The texts are constants of the program image: nothing is made, and nothing can fail, before
// main.
constexpr std::string_view kBar = "\xB3";

// A border row 73 columns wide: its left end, 71 lines, its right end.
constexpr std::array<char, 73> border_row(char left, char right) {
  std::array<char, 73> row{};
  row.fill('\xC4');
  row.front() = left;
  row.back() = right;
  return row;
}

constexpr auto kTopBorderRow = border_row('\xDA', '\xBF');
constexpr auto kDividerRow = border_row('\xC3', '\xB4');
constexpr auto kBottomBorderRow = border_row('\xC0', '\xD9');
constexpr std::string_view kTopBorder{kTopBorderRow.data(), kTopBorderRow.size()};
constexpr std::string_view kDivider{kDividerRow.data(), kDividerRow.size()};
constexpr std::string_view kBottomBorder{kBottomBorderRow.data(), kBottomBorderRow.size()};

constexpr int row_count() {
  int rows = 0;
  for (const Statistic& s : kStatistics) rows = s.row > rows ? s.row : rows;
  return rows;
}

// The box rows of both bulletins, top to bottom, from the places the table gives. A place taken
// twice, or a row without its first statistic, does not compile.
constexpr auto kStatisticRows = [] {
  std::array<StatisticRow, row_count()> rows{};
  rows.fill({kNoStatistic, kNoStatistic});
  for (std::size_t i = 0; i < kStatisticCount; ++i) {
    const Statistic& s = kStatistics[i];
    if (s.row < 1) throw "a row number below 1";
    StatisticRow& row = rows[static_cast<std::size_t>(s.row - 1)];
    std::size_t& place = s.half == Half::first ? row.first : row.second;
    if (place != kNoStatistic) throw "two statistics in one place";
    place = i;
  }
  for (const StatisticRow& row : rows) {
    if (row.first == kNoStatistic) throw "a row without its first statistic";
  }
  return rows;
}();

// Text items with no ending, one after the other.
void texts(Statement& s, std::initializer_list<std::string_view> items) {
  for (std::string_view item : items) s.text(item);
}

void line(ChannelTable& files, std::string_view text) {
  file_statement(files, kBulletinChannel).text(text, Ending::line_end);
}

// The empty box row; it carries no colour code, so its right bar is at 73 in both files.
void spacer(ChannelTable& files) {
  file_statement(files, kBulletinChannel).text(kBar).tab(73).text(kBar, Ending::line_end);
}

void pause_line(ChannelTable& files, const Config& config) {
  if (is_yes(config.pause_at_end)) line(files, "%PA");
}

// A whole number in its print form, or the statistic's text.
void value(Statement& s, const Averages& a, std::size_t i) {
  if (kStatistics[i].form == Form::whole_number) {
    s.number(a.average[i]);
  } else {
    s.text(a.text[i]);
  }
}

// In the display-code bulletin the label ends with the bar that starts the value's colour code.
void coded_half(Statement& s, const Config& c, const Averages& a, std::size_t i) {
  texts(s, {kStatistics[i].label, "|", c.info_color});
  value(s, a, i);
  texts(s, {"|", c.text_color, kStatistics[i].unit});
}

void plain_half(Statement& s, const Averages& a, std::size_t i) {
  s.text(kStatistics[i].label);
  value(s, a, i);
  s.text(kStatistics[i].unit);
}

// The box from its divider to its bottom border: each statistic row after an empty one.
void statistic_rows(ChannelTable& files, const Config& c, const Averages& a,
                    void (*write_row)(ChannelTable&, const Config&, const Averages&,
                                      const StatisticRow&)) {
  line(files, kDivider);
  for (const StatisticRow& row : kStatisticRows) {
    spacer(files);
    write_row(files, c, a, row);
  }
  line(files, kBottomBorder);
}

}  // namespace

// A statistic row of two is two statements: the second starts with its tab on the line that the
// first left open, the file's column carrying over. The right bar's tab column counts the colour
// codes before it: five with two statistics, three with one.
void write_display_code_row(ChannelTable& files, const Config& c, const Averages& a,
                            const StatisticRow& row) {
  Statement first = file_statement(files, kBulletinChannel);
  texts(first, {kBar, " |", c.text_color});
  coded_half(first, c, a, row.first);
  if (row.second == kNoStatistic) {
    first.tab(82);
    texts(first, {"|", c.border_color});
    first.text(kBar, Ending::line_end);
    return;
  }

  Statement second = file_statement(files, kBulletinChannel);
  second.tab(55);
  coded_half(second, c, a, row.second);
  second.tab(88);
  texts(second, {"|", c.border_color});
  second.text(kBar, Ending::line_end);
}

void write_plain_row(ChannelTable& files, const Config&, const Averages& a,
                     const StatisticRow& row) {
  Statement first = file_statement(files, kBulletinChannel);
  texts(first, {kBar, " "});
  plain_half(first, a, row.first);
  if (row.second == kNoStatistic) {
    first.tab(73).text(kBar, Ending::line_end);
    return;
  }

  Statement second = file_statement(files, kBulletinChannel);
  second.tab(46);
  plain_half(second, a, row.second);
  second.tab(73).text(kBar, Ending::line_end);
}

void write_display_code_bulletin(ChannelTable& files, const Config& c, const Averages& a,
                                 const BulletinLayout& layout) {
  Statement head = file_statement(files, kBulletinChannel);
  texts(head, {"%CL|", c.border_color, "|"});
  head.text(layout.background_text, Ending::line_end);

  line(files, kTopBorder);

  Statement title = file_statement(files, kBulletinChannel);
  title.text(kBar).tab(layout.title_column);
  texts(title, {"|", c.header_color, "The Average user on the |", c.name_color, c.bbs_name, "|",
                c.header_color, "......"});
  title.tab(82);
  texts(title, {"|", c.border_color});
  title.text(kBar, Ending::line_end);

  statistic_rows(files, c, a, write_display_code_row);
  line(files, "|16|08Created by TALLYMON - by Varnholt");
  pause_line(files, c);
}

void write_plain_bulletin(ChannelTable& files, const Config& c, const Averages& a,
                          const BulletinLayout& layout) {
  line(files, "%CL");
  line(files, kTopBorder);

  Statement title = file_statement(files, kBulletinChannel);
  title.text(kBar).tab(layout.title_column);
  texts(title, {"The Average user on the ", c.bbs_name, "......"});
  title.tab(73).text(kBar, Ending::line_end);

  statistic_rows(files, c, a, write_plain_row);
  line(files, "Created by TALLYMON - by Varnholt");
  pause_line(files, c);
}

}  // namespace tally
