#include "shared/user_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/file_channels.h"
#include "shared/files.h"
#include "shared/number_parse.h"
#include "shared/statistics.h"
#include "shared/text_functions.h"
#include "shared/user_record.h"
#include "shared/working_arithmetic.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"
#include "tallymon_fixtures.h"

namespace tally {
namespace {

using testing::User;

TEST(UserRecordDecoding, EveryFieldAtItsOffset) {
  User u;
  u.name = "Carla Castillo";
  u.birth_date = "08/08/63";
  u.sex = 'F';
  u.minutes_online = 70000;
  u.upload_kb = -5;  // two's complement
  u.download_kb = 123456789;
  u.uploads = -1;
  u.downloads = 2;
  u.logons = 32767;
  u.posts = -32768;
  u.email_sent = 5;
  u.feedback_sent = 6;
  u.timebank_minutes = 7;
  const std::string bytes = testing::user_record(u);
  const auto* record = reinterpret_cast<const std::uint8_t*>(bytes.data());
  namespace f = user_field;
  EXPECT_EQ(decode_length_prefixed(record + f::user_name, f::user_name_size), "Carla Castillo");
  EXPECT_EQ(decode_length_prefixed(record + f::birth_date, f::birth_date_size), "08/08/63");
  EXPECT_EQ(record[f::sex], 'F');
  const auto counter = [record](std::size_t i) { return counter_value(record, kStatistics[i]); };
  EXPECT_EQ(counter(statistic("minutes_online")), 70000);
  EXPECT_EQ(counter(statistic("upload_kb")), -5);
  EXPECT_EQ(counter(statistic("download_kb")), 123456789);
  EXPECT_EQ(counter(statistic("uploads")), -1);
  EXPECT_EQ(counter(statistic("downloads")), 2);
  EXPECT_EQ(counter(statistic("logons")), 32767);
  EXPECT_EQ(counter(statistic("posts")), -32768);
  EXPECT_EQ(counter(statistic("email_sent")), 5);
  EXPECT_EQ(counter(statistic("feedback_sent")), 6);
  EXPECT_EQ(counter(statistic("timebank_minutes")), 7);
}

TEST(UserRecordDecoding, LengthByteCutAtTheFieldWidth) {
  std::string record = testing::user_record({});
  record[0] = static_cast<char>(200);
  record.replace(1, 36, std::string(35, 'n') + "N");  // byte 37 onwards is 0x5A
  record[108] = 9;
  record.replace(109, 8, "12/25/70");  // byte 117 onwards is 0x5A
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(record.data());
  EXPECT_EQ(decode_length_prefixed(bytes + user_field::user_name, user_field::user_name_size),
            std::string(35, 'n') + "N");
  EXPECT_EQ(decode_length_prefixed(bytes + user_field::birth_date, user_field::birth_date_size),
            "12/25/70");
}

TEST(CurrentDate, MonthAndYearWithinTheCentury) {
  const CurrentDate d = read_current_date("07-15-1994");
  EXPECT_EQ(d.current_month, 7);
  EXPECT_EQ(d.current_year, 94);
  EXPECT_EQ(read_current_date("12-31-2000").current_year, 0);
}

// The month and the year of a birth date are the numbers the general reader finds in its first
// and its last two characters, whatever those are: every text of up to two bytes, and longer
// dates whose ends are not two plain digits.
TEST(BirthDate, SameNumbersAsTheGeneralReader) {
  auto expect_general = [](const std::string& text) {
    const BirthMonthYear got = read_birth_date(text);
    EXPECT_EQ(got.month, store(parse_number(left_text(text, 2)))) << "month of \"" << text << '"';
    EXPECT_EQ(got.year, store(parse_number(right_text(text, 2)))) << "year of \"" << text << '"';
  };
  expect_general("");
  for (int a = 0; a < 256; ++a) {
    expect_general(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) expect_general({static_cast<char>(a), static_cast<char>(b)});
  }
  const char* const dates[] = {"03/14/85",
                               "7/4/85",
                               "12-25-70",
                               " 7/ 4/85",
                               "07/04/ 5",
                               "1 /01/8 ",
                               "+7/04/-5",
                               "-1/01/+9",
                               ".5/01/.5",
                               "1./01/9.",
                               "1E/01/1D",
                               "1e/01/e1",
                               "D1/01/1d",
                               "\t7/04/8\t",
                               "7\n/04/\r5",
                               "07/04/8",
                               "7/4/5",
                               "ab/cd/ef",
                               "07/04/\xFF"
                               "9",
                               "\x00"
                               "7/04/85",
                               "07/04/8\x00",
                               "12",
                               "1",
                               "99/99/99",
                               "00/00/00",
                               "0/0/0",
                               "1/1/1"};
  for (const char* date : dates) expect_general(date);
  expect_general(std::string("0\0/04/85", 8));
  expect_general(
      std::string("07/04/\0"
                  "5",
                  8));
}

TEST(UserAge, CenturyWindow) {
  struct Row {
    const char* what;
    const char* today;
    const char* birth_date;
    float age;
  };
  const Row rows[] = {
      {"born last century", "07-15-2026", "03/14/85", 41},
      {"birthday month still to come", "07-15-2026", "12/01/85", 40},
      {"birthday month now, day ignored", "12-01-1995", "12/25/70", 25},
      {"born this century", "07-15-2026", "05/05/10", 16},
      {"one-digit month", "07-15-2026", "7/4/85", 41},
      {"one-digit month still to come", "06-15-2026", "7/4/85", 40},
      {"dashes", "07-15-2026", "01-02-99", 27},
      {"empty birth date", "07-15-2026", "", 26},
      {"text without numbers", "07-15-2026", "unknown", 26},
      {"turn of the century", "01-15-2000", "06/01/99", 0},
      {"same two-digit year, month to come", "07-15-2026", "09/09/26", 99},
      {"same two-digit year, month passed", "07-15-2026", "01/09/26", 0},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(user_age(read_current_date(row.today), row.birth_date), row.age);
  }
}

// A birth-date field as a record holds it: the length byte, then the text.
std::vector<std::uint8_t> birth_field(const std::string& text) {
  std::vector<std::uint8_t> field(kUserRecordLength, 0);  // room for any length byte
  field[0] = static_cast<std::uint8_t>(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) field[i + 1] = static_cast<std::uint8_t>(text[i]);
  return field;
}

std::string two_digits(int n) {
  return {static_cast<char>('0' + n / 10), static_cast<char>('0' + n % 10)};
}

// The scan's integer ages against the general path, for every month of every year of the century
// and every pair of two-digit birth months and years, every one-digit month with either
// separator, and the empty date: each of these takes the direct path, with user_age's number.
TEST(DirectUserAge, SameAsTheGeneralPathForEveryTwoDigitDate) {
  std::vector<std::string> dates = {""};
  for (int month = 0; month < 100; ++month) {
    for (int year = 0; year < 100; ++year)
      dates.push_back(two_digits(month) + "/01/" + two_digits(year));
  }
  for (int month = 0; month < 10; ++month) {
    for (int year = 0; year < 100; ++year) {
      dates.push_back(std::to_string(month) + "/1/" + two_digits(year));
      dates.push_back(std::to_string(month) + "-10-" + two_digits(year));
    }
  }
  std::vector<std::vector<std::uint8_t>> fields;
  for (const std::string& date : dates) fields.push_back(birth_field(date));
  int differing = 0;
  int general = 0;
  for (int month = 1; month <= 12; ++month) {
    for (int year = 0; year < 100; ++year) {
      const CurrentDate today =
          read_current_date(two_digits(month) + "-15-" + std::to_string(2000 + year));
      const WholeDate whole = whole_date(today);
      ASSERT_TRUE(whole.usable);
      for (std::size_t i = 0; i < dates.size(); ++i) {
        const int direct = direct_user_age(whole, fields[i].data());
        if (direct < 0) {
          ++general;
        } else if (static_cast<float>(direct) != user_age(today, dates[i]) && ++differing <= 5) {
          ADD_FAILURE() << "today " << month << "/" << year << ", born \"" << dates[i]
                        << "\": direct " << direct << ", general " << user_age(today, dates[i]);
        }
      }
    }
  }
  EXPECT_EQ(differing, 0);
  EXPECT_EQ(general, 0);
}

// Every other date either takes the general path (-1) or gives its number: every text of one and
// two bytes, texts of the digits alone, and the odd dates the general reader is tested with.
TEST(DirectUserAge, OtherDatesTakeTheGeneralPathOrAgree) {
  std::vector<std::string> dates = {
      "7/4/5", "07/04/8", "1 /01/8 ", " 7/ 4/85",  "+7/04/-5", "7./4/85", "7E/04/85", "07/04/8\x00",
      "12",    "123",     "1234",     "123456789", "7/",       "7/5",     "ab/cd/ef", "\t7/04/85"};
  for (int a = 0; a < 256; ++a) {
    dates.push_back(std::string(1, static_cast<char>(a)));
    for (int b = 0; b < 256; ++b) dates.push_back({static_cast<char>(a), static_cast<char>(b)});
  }
  for (const char* day : {"07-15-2026", "01-01-2000", "12-31-2099"}) {
    const CurrentDate today = read_current_date(day);
    const WholeDate whole = whole_date(today);
    int differing = 0;
    for (const std::string& date : dates) {
      const std::vector<std::uint8_t> field = birth_field(date);
      const int direct = direct_user_age(whole, field.data());
      // The text the scan hands to the general path: cut at the field's eight bytes.
      const std::string_view text =
          decode_length_prefixed(field.data(), user_field::birth_date_size);
      if (direct >= 0 && static_cast<float>(direct) != user_age(today, text) && ++differing <= 5) {
        ADD_FAILURE() << "today " << day << ", born \"" << text << "\": direct " << direct
                      << ", general " << user_age(today, text);
      }
    }
    EXPECT_EQ(differing, 0) << day;
  }
  // A length byte past the field's eight bytes is cut there, as the general path cuts it.
  std::vector<std::uint8_t> long_field = birth_field(
      "03/14/85"
      "99");
  long_field[0] = 200;
  const CurrentDate today = read_current_date("07-15-2026");
  EXPECT_EQ(direct_user_age(whole_date(today), long_field.data()), 41);
}

// Only a real date's month and year are read as integers; any other day leaves every age to
// the general path.
TEST(DirectUserAge, OnlyForARealDate) {
  const std::vector<std::uint8_t> field = birth_field("03/14/85");
  struct Row {
    float month;
    float year;
    bool usable;
  };
  const Row rows[] = {{1, 0, true},    {12, 99, true}, {0, 26, false},    {13, 26, false},
                      {7, 100, false}, {7, -1, false}, {7.5f, 26, false}, {7, 26.5f, false}};
  for (const Row& row : rows) {
    const WholeDate whole = whole_date(CurrentDate{row.month, row.year});
    EXPECT_EQ(whole.usable, row.usable) << row.month << " " << row.year;
    if (!row.usable) {
      EXPECT_EQ(direct_user_age(whole, field.data()), -1);
    }
  }
}

// A user file in a temporary directory, open as channel 2 for record access.
class UserFileScan : public ::testing::Test {
 protected:
  Totals scan(const std::string& bytes, float start_record,
              const std::string& today = "07-15-2026") {
    testing::write_file(dir_.file("USERS.DAT"), bytes);
    ChannelTable files(testing::real_files());
    open_file_channel(files, dir_.file("users.dat"), 2, kUserRecordLength,
                      ChannelMode::record_access);
    const Totals totals = scan_user_file(files, 2, start_record, read_current_date(today));
    close_all_channels(files);
    return totals;
  }
  testing::TempDir dir_;
};

// A user with a name and a logon count, every other field 0.
User user(const std::string& name, std::int16_t logons, char sex = 'M') {
  User u;
  u.name = name;
  u.logons = logons;
  u.sex = sex;
  return u;
}

TEST_F(UserFileScan, WhereTheScanEnds) {
  // Files longer than the block the scan reads at a time, each user with one logon: the empty
  // name stands in the middle of the third block.
  const int blocks_and_a_half = 2 * kScanBlockRecords + kScanBlockRecords / 2;
  std::vector<User> more_users(blocks_and_a_half + 10, user("Caller", 1));
  more_users[static_cast<std::size_t>(blocks_and_a_half)] = user("", 99);
  struct Row {
    const char* what;
    std::string bytes;
    float start_record;
    float next_record;
    float logons_sum;
  };
  const Row rows[] = {
      {"empty file", "", 3, 3, 0},
      {"only record 1", testing::user_file({}), 2, 2, 0},
      {"SysOp left out", testing::user_file({user("Sysop", 5)}), 3, 3, 0},
      {"SysOp alone", testing::user_file({user("Sysop", 5)}), 2, 3, 5},
      {"empty name in the middle",
       testing::user_file({user("A", 1), user("B", 2), user("", 99), user("C", 4)}), 2, 4, 3},
      {"empty name first", testing::user_file({user("", 99), user("Ben", 1)}), 2, 2, 0},
      {"empty name in a later block", testing::user_file(more_users), 3, 2 + blocks_and_a_half,
       blocks_and_a_half - 1},
      {"end of the file in a later block",
       testing::user_file(std::vector<User>(more_users.begin(), more_users.begin() + 100)), 2, 102,
       100},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Totals t = scan(row.bytes, row.start_record);
    EXPECT_EQ(t.next_record, row.next_record);
    EXPECT_EQ(t.sum[statistic("logons")], row.logons_sum);
  }
}

TEST_F(UserFileScan, PartialLastRecordCompletedWithZeros) {
  // Records 1 and 2, then the first 100 bytes of record 3: its name and nothing after offset
  // 99, so its sex and counters read as 0.
  const std::string full = testing::user_file({user("Sysop", 5), user("Cut Short", 7, 'F')});
  const Totals t = scan(full.substr(0, 1567 * 2 + 100), 2);
  EXPECT_EQ(t.next_record, 4);
  EXPECT_EQ(t.sum[statistic("logons")], 5);
  EXPECT_EQ(t.female_count, 0);
  EXPECT_EQ(t.male_count, 1);
}

TEST_F(UserFileScan, EverySumAndTheSexes) {
  User alice = user("Alice", 20, 'F');
  alice.birth_date = "03/14/85";  // 41
  alice.minutes_online = 1000;
  alice.upload_kb = -300;
  alice.download_kb = 70000;
  alice.uploads = 3;
  alice.downloads = -10;
  alice.posts = 5;
  alice.email_sent = 7;
  alice.feedback_sent = 1;
  alice.timebank_minutes = 10;
  User bob = user("Bob", 5, 'M');
  bob.birth_date = "12/25/90";  // 35
  bob.minutes_online = 501;
  bob.upload_kb = 390;
  bob.download_kb = 101;
  bob.uploads = 2;
  bob.downloads = 4;
  bob.email_sent = 2;
  bob.timebank_minutes = 5;
  User lower = user("lower-case m", 1, 'm');  // empty birth date: 26
  User blank = user("blank", 1, ' ');
  blank.birth_date = "01/01/00";  // 26

  const Totals t = scan(testing::user_file({alice, bob, lower, blank}), 2);
  EXPECT_EQ(t.next_record, 6);
  EXPECT_EQ(t.male_count, 1);
  EXPECT_EQ(t.female_count, 1);
  EXPECT_EQ(t.sum[statistic("minutes_online")], 1501);
  EXPECT_EQ(t.sum[statistic("upload_kb")], 90);
  EXPECT_EQ(t.sum[statistic("download_kb")], 70101);
  EXPECT_EQ(t.sum[statistic("uploads")], 5);
  EXPECT_EQ(t.sum[statistic("downloads")], -6);
  EXPECT_EQ(t.sum[statistic("logons")], 27);
  EXPECT_EQ(t.sum[statistic("posts")], 5);
  EXPECT_EQ(t.sum[statistic("email_sent")], 9);
  EXPECT_EQ(t.sum[statistic("feedback_sent")], 1);
  EXPECT_EQ(t.sum[statistic("timebank_minutes")], 15);
  EXPECT_EQ(t.sum[statistic("age")], 128);
}

TEST_F(UserFileScan, SumsRoundedToThirtyTwoBitsAfterEachAddition) {
  // 2^24 + 1 is not a 32-bit float: each +1 rounds back to 2^24 (ties to even), where an exact
  // sum would reach 16777219.
  std::vector<User> users = {user("A", 0), user("B", 0), user("C", 0), user("D", 0)};
  users[0].minutes_online = 16777216;
  for (int i = 1; i < 4; ++i) users[i].minutes_online = 1;
  EXPECT_EQ(scan(testing::user_file(users), 2).sum[statistic("minutes_online")], 16777216.0f);
}

TEST_F(UserFileScan, CountersBeyondTwoToTheTwentyFour) {
  // Each sum rounded to 32 bits, whose spacing is 256 from 2^31 to 2^32. Uploads: 2147483647
  // gives 2^31; 2^31 + 2147483647 gives 2^32; less 2^31 is 2^31 again; plus 16777217 is
  // 2164260865, which rounds to 2164260864. Downloads: -2^31; -2^32; plus 2147483647 is
  // -2147483649, which rounds to -2^31; less 16777217 rounds to -2164260864.
  const std::int32_t uploads[] = {2147483647, 2147483647, -2147483647 - 1, 16777217};
  const std::int32_t downloads[] = {-2147483647 - 1, -2147483647 - 1, 2147483647, -16777217};
  std::vector<User> users;
  for (int i = 0; i < 4; ++i) {
    users.push_back(user("U", 0));
    users.back().upload_kb = uploads[i];
    users.back().download_kb = downloads[i];
  }
  const Totals t = scan(testing::user_file(users), 2);
  EXPECT_EQ(t.sum[statistic("upload_kb")], 2164260864.0f);
  EXPECT_EQ(t.sum[statistic("download_kb")], -2164260864.0f);
}

// Dates for the general path among the others, at the edges of the blocks the scan reads and
// just before the empty name: each record counts once, with its own age.
TEST_F(UserFileScan, GeneralPathDatesAnywhereInTheBlocks) {
  const int records = 2 * kScanBlockRecords + 5;
  const int general_at[] = {
      0, 1, kScanBlockRecords - 1, kScanBlockRecords, 2 * kScanBlockRecords - 1, records - 1};
  std::vector<User> users(static_cast<std::size_t>(records), user("Caller", 1));
  for (User& u : users) u.birth_date = "03/14/85";  // 41 in July 2026, the direct path
  for (int at : general_at) users[static_cast<std::size_t>(at)].birth_date = " 3/14/90";  // 36
  users.push_back(user("", 99));
  users.push_back(user("After the end", 99));
  // The file starts at record 2: record k of the file is users[k - 2]; the scan from record 2.
  const Totals t = scan(testing::user_file(users), 2);
  const int general = static_cast<int>(std::size(general_at));
  EXPECT_EQ(t.next_record, 2 + records);
  EXPECT_EQ(t.sum[statistic("logons")], records);
  EXPECT_EQ(t.male_count, records);
  EXPECT_EQ(t.sum[statistic("age")], 41.0f * (records - general) + 36.0f * general);
}

}  // namespace
}  // namespace tally
