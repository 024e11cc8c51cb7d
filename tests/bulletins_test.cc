// Both bulletins, byte for byte, from whole runs of the generator over small user files. The
// expected lines are put together from the layout: the bar in column 1, the second statistic
// in column 46 (55 with colour codes), the right bar in column 73 (after the border code).

#include "tallymon/bulletins.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

#include "shared/file_channels.h"
#include "shared/files.h"
#include "shared/statistics.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"
#include "tallymon_fixtures.h"

namespace tally {
namespace {

using testing::ConfigLines;
using testing::User;

const std::string kBar = "\xB3";
const std::string kTop = "\xDA" + std::string(71, '\xC4') + "\xBF";
const std::string kDivider = "\xC3" + std::string(71, '\xC4') + "\xB4";
const std::string kBottom = "\xC0" + std::string(71, '\xC4') + "\xD9";
const std::string kSpacer = kBar + std::string(71, ' ') + kBar + "\r\n";

std::string blanks(std::size_t n) {
  return std::string(n, ' ');
}
std::string line(const std::string& text) {
  return text + "\r\n";
}
std::string pad(const std::string& text, std::size_t width) {
  return text + blanks(width - text.size());
}

// A plain statistic row: columns 2 to 45 hold " " and the first statistic, 46 to 72 the second.
std::string plain_row(const std::string& first, const std::string& second) {
  return line(kBar + pad(" " + first, 44) + pad(second, 27) + kBar);
}

// A statistic row with colour codes: columns 2 to 54 and 55 to 87, then the border code.
std::string coded_row(const std::string& first, const std::string& second,
                      const std::string& border_code) {
  return line(kBar + pad(" " + first, 53) + pad(second, 33) + border_code + kBar);
}

struct Files {
  int status;
  std::string ans;
  std::string asc;
};

Files run(const ConfigLines& config, const std::vector<User>& users, const std::string& date) {
  testing::TempDir dir;
  testing::write_file(dir.file("tallymon.cfg"), testing::config_text(config));
  testing::write_file(dir.file("USERS.DAT"), testing::user_file(users));
  std::filesystem::create_directory(dir.file("bulletins"));
  // Old bulletins, longer than the new ones: a run replaces them whole.
  testing::write_file(dir.file("out.ans"), std::string(5000, 'o'));
  testing::write_file(dir.file("out.asc"), std::string(5000, 'o'));
  Program rt("TALLYMON", testing::real_files());
  const int status = testing::run_generator(rt, dir.path(), date);
  const std::string base = dir.file(config.output_base);
  return {status, testing::read_file(base + ".ans"), testing::read_file(base + ".asc")};
}

// Two users with the SysOp counted: every rounded average an exact half or whole, one man and
// one woman.
std::vector<User> sysop_and_one_caller() {
  User sysop;
  sysop.name = "Sysop";
  sysop.birth_date = "03/14/71";  // 55 in July 2026
  sysop.sex = 'M';
  sysop.minutes_online = 1000;
  sysop.upload_kb = 300;
  sysop.download_kb = 500;
  sysop.uploads = 3;
  sysop.downloads = 10;
  sysop.logons = 20;
  sysop.posts = 5;
  sysop.email_sent = 7;
  sysop.timebank_minutes = 10;
  User jane;
  jane.name = "Jane Doe";
  jane.birth_date = "12/25/90";  // 35: her birthday month is still to come
  jane.sex = 'F';
  jane.minutes_online = 501;
  jane.upload_kb = 390;
  jane.download_kb = 101;
  jane.uploads = 2;
  jane.downloads = 4;
  jane.logons = 5;
  jane.email_sent = 2;
  jane.feedback_sent = 1;
  jane.timebank_minutes = 5;
  return {sysop, jane};
}

// Averages: logons 12.5 -> 12, upload 345, minutes 750.5 -> 750, download 300.5 -> 300,
// timebank 7.5 -> 8, uploads 2.5, downloads 7, posts 2.5, e-mail 4.5, feedback .5, age 45.
std::string plain_after_title() {
  return line(kDivider) + kSpacer + plain_row("Has Logged On 12 Times", "Has Uploaded 345 k") +
         kSpacer + plain_row("Has Spent 750 Minutes Online", "Has Downloaded 300 k") + kSpacer +
         plain_row("Has 8 Minutes In The Timebank", "Has Uploaded 2.5 Files") + kSpacer +
         plain_row("Is Of The Female Sex", "Has Downloaded 7 Files") + kSpacer +
         plain_row("Has Sent 4.5 E-mail Messages.", "Has Posted 2.5 Messages") + kSpacer +
         plain_row("Has Sent .5 Feedback's To The Sysop", "Is 45 Years Old") + line(kBottom) +
         line("Created by TALLYMON - by Varnholt") + line("%PA");
}

// The same with the colours 04, 14, 15, 07, 11 and background 1 (code 17).
std::string coded_after_title() {
  const std::string b = "|04";
  return line(kDivider) + kSpacer +
         coded_row("|07Has Logged On|11 12 |07Times", "Has Uploaded|11 345 |07k", b) + kSpacer +
         coded_row("|07Has Spent|11 750 |07Minutes Online", "Has Downloaded|11 300 |07k", b) +
         kSpacer +
         coded_row("|07Has|11 8 |07Minutes In The Timebank", "Has Uploaded |112.5|07 Files", b) +
         kSpacer + coded_row("|07Is Of The |11Female|07 Sex", "Has Downloaded |117|07 Files", b) +
         kSpacer +
         coded_row("|07Has Sent |114.5|07 E-mail Messages.", "Has Posted |112.5|07 Messages", b) +
         kSpacer +
         coded_row("|07Has Sent |11.5|07 Feedback's To The Sysop", "Is|11 45 |07Years Old", b) +
         line(kBottom) + line("|16|08Created by TALLYMON - by Varnholt") + line("%PA");
}

TEST(Bulletins, SysopIncludedWithPause) {
  const Files f = run(ConfigLines{}, sysop_and_one_caller(), "07-15-2026");
  ASSERT_EQ(f.status, 0);
  // "My BBS": title column 21 - 3 = 18.
  const std::string title = "The Average user on the My BBS......";
  EXPECT_EQ(f.asc, line("%CL") + line(kTop) + line(kBar + blanks(16) + title + blanks(19) + kBar) +
                       plain_after_title());
  const std::string coded_title = "|14The Average user on the |15My BBS|14......";
  EXPECT_EQ(f.ans, line("%CL|04|17") + line(kTop) +
                       line(kBar + blanks(16) + coded_title + blanks(19) + "|04" + kBar) +
                       coded_after_title());
}

TEST(Bulletins, SysopLeftOutNegativeAveragesOddColourTexts) {
  // Record 2, the SysOp, would overflow every average; the record with the empty name ends the
  // scan before the last one, which would too.
  User sysop;
  sysop.name = "Sysop";
  sysop.upload_kb = 2000000000;
  std::vector<User> users = {sysop};
  const char* births[] = {"7/4/85", "12/25/70", "", "01/01/10"};  // 40, 55, 26, 16 in Jan 2026
  const char sexes[] = {'M', 'M', 'F', 'm'};
  for (int i = 0; i < 4; ++i) {
    User u;
    u.name = "Caller " + std::to_string(i);
    u.birth_date = births[i];
    u.sex = sexes[i];
    u.uploads = i == 0 ? 12 : 13;                       // 51 / 4 = 12.75
    u.downloads = 1234;                                 // 1234
    u.email_sent = i < 2 ? -3 : 0;                      // -1.5
    u.feedback_sent = i == 0 ? 1 : 0;                   // .25
    u.posts = i < 2 ? 1 : 0;                            // .5
    u.logons = i < 2 ? -5 : 0;                          // -2.5 -> -2
    u.minutes_online = i == 0 ? 100 : i == 1 ? 30 : 0;  // 32.5 -> 32
    u.upload_kb = -100;                                 // -100
    u.download_kb = 32767;                              // 32767
    users.push_back(u);
  }
  User nameless;
  nameless.logons = 99;
  User after = sysop;
  users.push_back(nameless);
  users.push_back(after);

  ConfigLines config;
  config.bbs_name = "Night Owl BBS";  // title column 21 - 6 = 15
  config.output_base = "bulletins/avg";
  config.include_sysop = "N";
  config.pause_at_end = "n";
  config.colors = ", 100, 5, 7, 11, ";  // border and background empty
  const Files f = run(config, users, "01-10-2026");
  ASSERT_EQ(f.status, 0);

  const std::string title = "The Average user on the Night Owl BBS......";
  EXPECT_EQ(f.asc,
            line("%CL") + line(kTop) + line(kBar + blanks(13) + title + blanks(15) + kBar) +
                line(kDivider) + kSpacer +
                plain_row("Has Logged On-2 Times", "Has Uploaded-100 k") + kSpacer +
                plain_row("Has Spent 32 Minutes Online", "Has Downloaded 32767 k") + kSpacer +
                plain_row("Has 0 Minutes In The Timebank", "Has Uploaded 12. Files") + kSpacer +
                plain_row("Is Of The Male Sex", "Has Downloaded 123 Files") + kSpacer +
                plain_row("Has Sent -1. E-mail Messages.", "Has Posted .5 Messages") + kSpacer +
                plain_row("Has Sent .25 Feedback's To The Sysop", "Is 34 Years Old") +
                line(kBottom) + line("Created by TALLYMON - by Varnholt"));

  // The empty border colour leaves a lone "|", the header's "100" a four-character code.
  const std::string b = "|";
  const std::string coded_title = "|100The Average user on the |05Night Owl BBS|100......";
  EXPECT_EQ(
      f.ans,
      line("%CL||16") + line(kTop) + line(kBar + blanks(13) + coded_title + blanks(13) + b + kBar) +
          line(kDivider) + kSpacer +
          coded_row("|07Has Logged On|11-2 |07Times", "Has Uploaded|11-100 |07k", b) + kSpacer +
          coded_row("|07Has Spent|11 32 |07Minutes Online", "Has Downloaded|11 32767 |07k", b) +
          kSpacer +
          coded_row("|07Has|11 0 |07Minutes In The Timebank", "Has Uploaded |1112.|07 Files", b) +
          kSpacer + coded_row("|07Is Of The |11Male|07 Sex", "Has Downloaded |11123|07 Files", b) +
          kSpacer +
          coded_row("|07Has Sent |11-1.|07 E-mail Messages.", "Has Posted |11.5|07 Messages", b) +
          kSpacer +
          coded_row("|07Has Sent |11.25|07 Feedback's To The Sysop", "Is|11 34 |07Years Old", b) +
          line(kBottom) + line("|16|08Created by TALLYMON - by Varnholt"));
}

TEST(Bulletins, LongNamesAddLines) {
  struct Row {
    const char* what;
    std::size_t length;
    std::string plain_title;  // the title's lines
    std::string coded_title;
  };
  const auto name = [](std::size_t length) { return std::string(length - 3, 'L') + "BBS"; };
  const auto plain = [&](std::size_t n) { return "The Average user on the " + name(n) + "......"; };
  const auto coded = [&](std::size_t n) {
    return "|14The Average user on the |15" + name(n) + "|14......";
  };
  const Row rows[] = {
      // Title column 2: the title follows the bar directly.
      {"38 characters", 38, line(kBar + plain(38) + blanks(3) + kBar),
       line(kBar + coded(38) + blanks(3) + "|04" + kBar)},
      // Title column 1 lies before the column after the bar: the bar ends its own line.
      {"39 characters", 39, line(kBar) + line(plain(39) + blanks(3) + kBar),
       line(kBar) + line(coded(39) + blanks(3) + "|04" + kBar)},
      // The title also passes the closing tab, which puts the right bar on a line of its own.
      {"43 characters", 43, line(kBar) + line(plain(43)) + line(blanks(72) + kBar),
       line(kBar) + line(coded(43)) + line(blanks(81) + "|04" + kBar)},
      // 260 and 269 characters: the 8-bit column has wrapped to 4 and 13 when the tab comes.
      {"230 characters", 230, line(kBar) + line(plain(230) + blanks(68) + kBar),
       line(kBar) + line(coded(230) + blanks(68) + "|04" + kBar)},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    ConfigLines config;
    config.bbs_name = name(row.length);
    const Files f = run(config, sysop_and_one_caller(), "07-15-2026");
    ASSERT_EQ(f.status, 0);
    EXPECT_EQ(f.asc, line("%CL") + line(kTop) + row.plain_title + plain_after_title());
    EXPECT_EQ(f.ans, line("%CL|04|17") + line(kTop) + row.coded_title + coded_after_title());
  }
}

// A row written alone on the bulletin channel, by the display-code or the plain writer.
std::string written_row(decltype(&write_plain_row) write, const StatisticRow& row) {
  Config c;
  c.border_color = "04";
  c.text_color = "07";
  c.info_color = "11";
  Averages a;
  a.average[statistic("logons")] = 12;
  a.text[statistic("sex")] = "Female";
  testing::TempDir dir;
  ChannelTable files(testing::real_files());
  open_file_channel(files, dir.file("row"), kBulletinChannel, kNoRecordLength,
                    ChannelMode::sequential_output);
  write(files, c, a, row);
  close_all_channels(files);
  return testing::read_file(dir.file("row"));
}

// A row of one statistic ends with the right bar at column 73, after the border code in the
// display-code bulletin, whose three codes before the tab put it at 82.
TEST(Bulletins, RowOfOneStatistic) {
  struct Row {
    std::size_t statistic;
    std::string plain;
    std::string coded;
  };
  const Row rows[] = {
      {statistic("logons"), " Has Logged On 12 Times", " |07Has Logged On|11 12 |07Times"},
      {statistic("sex"), " Is Of The Female Sex", " |07Is Of The |11Female|07 Sex"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.plain);
    const StatisticRow alone{row.statistic, kNoStatistic};
    EXPECT_EQ(written_row(write_plain_row, alone), line(kBar + pad(row.plain, 71) + kBar));
    EXPECT_EQ(written_row(write_display_code_row, alone),
              line(kBar + pad(row.coded, 80) + "|04" + kBar));
  }
}

}  // namespace
}  // namespace tally
