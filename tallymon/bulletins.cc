#include "tallymon/bulletins.h"

#include <initializer_list>
#include <string>
#include <string_view>

namespace tally {
namespace {

const std::string kBar = "\xB3";
const std::string kTopBorder = "\xDA" + std::string(71, '\xC4') + "\xBF";
const std::string kDivider = "\xC3" + std::string(71, '\xC4') + "\xB4";
const std::string kBottomBorder = "\xC0" + std::string(71, '\xC4') + "\xD9";

// Text items with no ending, one after the other.
void texts(Output& out, std::initializer_list<std::string_view> items) {
  for (std::string_view item : items) write_text_item(out, item);
}

void line(Output& out, std::string_view text) {
  select_file_channel(out, kBulletinChannel);
  write_text_item(out, text, Ending::line_end);
}

// The empty box row; it carries no colour code, so its right bar is at 73 in both files.
void spacer(Output& out) {
  select_file_channel(out, kBulletinChannel);
  write_text_item(out, kBar);
  tab_to_column(out, 73);
  write_text_item(out, kBar, Ending::line_end);
}

void pause_line(Output& out, const Config& config) {
  if (is_yes(config.pause_at_end)) line(out, "%PA");
}

// One of the two statistics of a box row: label, value, unit. In the display-code bulletin the
// label ends with the bar that starts the value's colour code.
struct StatisticHalf {
  std::string_view label;
  const std::string* value_text;  // a three-character text or the majority sex; when null...
  float number;                   // ...the whole number, printed in its print form
  std::string_view unit;
};

void coded_half(Output& out, const Config& c, const StatisticHalf& half) {
  texts(out, {half.label, c.info_color});
  if (half.value_text != nullptr) {
    write_text_item(out, *half.value_text);
  } else {
    write_number_item(out, half.number);
  }
  texts(out, {"|", c.text_color, half.unit});
}

// A statistic row is two statements: the second starts with its tab on the line that the first
// left open, the file's column carrying over.
void coded_row(Output& out, const Config& c, const StatisticHalf& first,
               const StatisticHalf& second) {
  select_file_channel(out, kBulletinChannel);
  texts(out, {kBar, " |", c.text_color});
  coded_half(out, c, first);
  end_statement(out);

  select_file_channel(out, kBulletinChannel);
  tab_to_column(out, 55);
  coded_half(out, c, second);
  tab_to_column(out, 88);
  texts(out, {"|", c.border_color});
  write_text_item(out, kBar, Ending::line_end);
}

void plain_half(Output& out, const StatisticHalf& half) {
  write_text_item(out, half.label);
  if (half.value_text != nullptr) {
    write_text_item(out, *half.value_text);
  } else {
    write_number_item(out, half.number);
  }
  write_text_item(out, half.unit);
}

void plain_row(Output& out, const StatisticHalf& first, const StatisticHalf& second) {
  select_file_channel(out, kBulletinChannel);
  texts(out, {kBar, " "});
  plain_half(out, first);
  end_statement(out);

  select_file_channel(out, kBulletinChannel);
  tab_to_column(out, 46);
  plain_half(out, second);
  tab_to_column(out, 73);
  write_text_item(out, kBar, Ending::line_end);
}

StatisticHalf number_half(std::string_view label, float number, std::string_view unit) {
  return {label, nullptr, number, unit};
}

StatisticHalf text_half(std::string_view label, const std::string& text, std::string_view unit) {
  return {label, &text, 0, unit};
}

}  // namespace

void write_display_code_bulletin(Output& out, const Config& c, const Averages& a) {
  select_file_channel(out, kBulletinChannel);
  texts(out, {"%CL|", c.border_color, "|"});
  write_text_item(out, a.background_text, Ending::line_end);

  line(out, kTopBorder);

  select_file_channel(out, kBulletinChannel);
  write_text_item(out, kBar);
  tab_to_column(out, a.title_column);
  texts(out, {"|", c.header_color, "The Average user on the |", c.name_color, c.bbs_name, "|",
              c.header_color, "......"});
  tab_to_column(out, 82);
  texts(out, {"|", c.border_color});
  write_text_item(out, kBar, Ending::line_end);

  line(out, kDivider);
  spacer(out);
  coded_row(out, c, number_half("Has Logged On|", a.avg_logons, "Times"),
            number_half("Has Uploaded|", a.avg_upload_kb, "k"));
  spacer(out);
  coded_row(out, c, number_half("Has Spent|", a.avg_minutes_online, "Minutes Online"),
            number_half("Has Downloaded|", a.avg_download_kb, "k"));
  spacer(out);
  coded_row(out, c, number_half("Has|", a.avg_timebank_minutes, "Minutes In The Timebank"),
            text_half("Has Uploaded |", a.uploads_text, " Files"));
  spacer(out);
  coded_row(out, c, text_half("Is Of The |", a.majority_sex, " Sex"),
            text_half("Has Downloaded |", a.downloads_text, " Files"));
  spacer(out);
  coded_row(out, c, text_half("Has Sent |", a.email_text, " E-mail Messages."),
            text_half("Has Posted |", a.posts_text, " Messages"));
  spacer(out);
  coded_row(out, c, text_half("Has Sent |", a.feedback_text, " Feedback's To The Sysop"),
            number_half("Is|", a.avg_age, "Years Old"));
  line(out, kBottomBorder);
  line(out, "|16|08Created by TALLYMON - by Varnholt");
  pause_line(out, c);
}

void write_plain_bulletin(Output& out, const Config& c, const Averages& a) {
  line(out, "%CL");
  line(out, kTopBorder);

  select_file_channel(out, kBulletinChannel);
  write_text_item(out, kBar);
  tab_to_column(out, a.title_column);
  texts(out, {"The Average user on the ", c.bbs_name, "......"});
  tab_to_column(out, 73);
  write_text_item(out, kBar, Ending::line_end);

  line(out, kDivider);
  spacer(out);
  plain_row(out, number_half("Has Logged On", a.avg_logons, "Times"),
            number_half("Has Uploaded", a.avg_upload_kb, "k"));
  spacer(out);
  plain_row(out, number_half("Has Spent", a.avg_minutes_online, "Minutes Online"),
            number_half("Has Downloaded", a.avg_download_kb, "k"));
  spacer(out);
  plain_row(out, number_half("Has", a.avg_timebank_minutes, "Minutes In The Timebank"),
            text_half("Has Uploaded ", a.uploads_text, " Files"));
  spacer(out);
  plain_row(out, text_half("Is Of The ", a.majority_sex, " Sex"),
            text_half("Has Downloaded ", a.downloads_text, " Files"));
  spacer(out);
  plain_row(out, text_half("Has Sent ", a.email_text, " E-mail Messages."),
            text_half("Has Posted ", a.posts_text, " Messages"));
  spacer(out);
  plain_row(out, text_half("Has Sent ", a.feedback_text, " Feedback's To The Sysop"),
            number_half("Is", a.avg_age, "Years Old"));
  line(out, kBottomBorder);
  line(out, "Created by TALLYMON - by Varnholt");
  pause_line(out, c);
}

}  // namespace tally
