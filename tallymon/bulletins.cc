#include "tallymon/bulletins.h"

#include <initializer_list>
#include <string>
#include <string_view>

#include "shared/text_output.h"

namespace tally {
namespace {

const std::string kBar = "\xB3";
const std::string kTopBorder = "\xDA" + std::string(71, '\xC4') + "\xBF";
const std::string kDivider = "\xC3" + std::string(71, '\xC4') + "\xB4";
const std::string kBottomBorder = "\xC0" + std::string(71, '\xC4') + "\xD9";

// One of the two statistics of a box row: label, value, unit.
struct StatisticHalf {
  std::string_view label;
  float Averages::*number;      // the whole number, printed in its print form; when null...
  std::string Averages::*text;  // ...a three-character text or the majority sex
  std::string_view unit;
};

struct StatisticRow {
  StatisticHalf first;
  StatisticHalf second;
};

constexpr StatisticHalf number_half(std::string_view label, float Averages::*number,
                                    std::string_view unit) {
  return {label, number, nullptr, unit};
}

constexpr StatisticHalf text_half(std::string_view label, std::string Averages::*text,
                                  std::string_view unit) {
  return {label, nullptr, text, unit};
}

// The six statistic rows of both bulletins, top to bottom.
constexpr StatisticRow kStatisticRows[] = {
    {number_half("Has Logged On", &Averages::avg_logons, "Times"),
     number_half("Has Uploaded", &Averages::avg_upload_kb, "k")},
    {number_half("Has Spent", &Averages::avg_minutes_online, "Minutes Online"),
     number_half("Has Downloaded", &Averages::avg_download_kb, "k")},
    {number_half("Has", &Averages::avg_timebank_minutes, "Minutes In The Timebank"),
     text_half("Has Uploaded ", &Averages::uploads_text, " Files")},
    {text_half("Is Of The ", &Averages::majority_sex, " Sex"),
     text_half("Has Downloaded ", &Averages::downloads_text, " Files")},
    {text_half("Has Sent ", &Averages::email_text, " E-mail Messages."),
     text_half("Has Posted ", &Averages::posts_text, " Messages")},
    {text_half("Has Sent ", &Averages::feedback_text, " Feedback's To The Sysop"),
     number_half("Is", &Averages::avg_age, "Years Old")},
};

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

void value(Statement& s, const Averages& a, const StatisticHalf& half) {
  if (half.text != nullptr) {
    s.text(a.*half.text);
  } else {
    s.number(a.*half.number);
  }
}

// In the display-code bulletin the label ends with the bar that starts the value's colour code.
void coded_half(Statement& s, const Config& c, const Averages& a, const StatisticHalf& half) {
  texts(s, {half.label, "|", c.info_color});
  value(s, a, half);
  texts(s, {"|", c.text_color, half.unit});
}

void plain_half(Statement& s, const Averages& a, const StatisticHalf& half) {
  s.text(half.label);
  value(s, a, half);
  s.text(half.unit);
}

// A statistic row is two statements: the second starts with its tab on the line that the first
// left open, the file's column carrying over.
void coded_row(ChannelTable& files, const Config& c, const Averages& a, const StatisticRow& row) {
  Statement first = file_statement(files, kBulletinChannel);
  texts(first, {kBar, " |", c.text_color});
  coded_half(first, c, a, row.first);

  Statement second = file_statement(files, kBulletinChannel);
  second.tab(55);
  coded_half(second, c, a, row.second);
  second.tab(88);
  texts(second, {"|", c.border_color});
  second.text(kBar, Ending::line_end);
}

void plain_row(ChannelTable& files, const Config&, const Averages& a, const StatisticRow& row) {
  Statement first = file_statement(files, kBulletinChannel);
  texts(first, {kBar, " "});
  plain_half(first, a, row.first);

  Statement second = file_statement(files, kBulletinChannel);
  second.tab(46);
  plain_half(second, a, row.second);
  second.tab(73).text(kBar, Ending::line_end);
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

  statistic_rows(files, c, a, coded_row);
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

  statistic_rows(files, c, a, plain_row);
  line(files, "Created by TALLYMON - by Varnholt");
  pause_line(files, c);
}

}  // namespace tally
