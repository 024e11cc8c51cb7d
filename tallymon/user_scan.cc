#include "tallymon/user_scan.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "shared/number_parse.h"
#include "shared/text_functions.h"
#include "shared/working_arithmetic.h"
#include "tallymon/user_record.h"

namespace tally {
namespace {

// One addition into a running sum: formed at extended precision, stored back as a 32-bit float,
// so a sum past 16,777,216 loses its lowest digits exactly as a 32-bit store does.
void add_into(float& sum, Working value) {
  sum = store(checked_add(sum, value));
}

bool is_ascii_digit(char c) {
  return c >= '0' && c <= '9';
}

float two_character_number(std::string_view text) {
  // Two digits are the common case, and their value needs no general reader; anything else
  // (one character, blanks, signs, points, exponents) goes through it.
  if (text.size() == 2 && is_ascii_digit(text[0]) && is_ascii_digit(text[1])) {
    return static_cast<float>((text[0] - '0') * 10 + (text[1] - '0'));
  }
  return store(parse_number(text));
}

}  // namespace

CurrentDate read_current_date(std::string_view current_date_text) {
  CurrentDate today;
  today.current_month = store(parse_number(left_text(current_date_text, 2)));
  today.current_year = store(parse_number(right_text(current_date_text, 2)));
  return today;
}

BirthMonthYear read_birth_date(std::string_view birth_date) {
  // The views are what left_text and right_text of 2 give, without building them.
  return {two_character_number(birth_date.substr(0, 2)),
          two_character_number(
              birth_date.substr(birth_date.size() - std::min<std::size_t>(birth_date.size(), 2)))};
}

float user_age(const CurrentDate& today, std::string_view birth_date) {
  const auto [birth_month, birth_year] = read_birth_date(birth_date);
  float age = store(static_cast<Working>(today.current_year) - birth_year);
  if (today.current_month < birth_month) age = store(static_cast<Working>(age) - 1);
  // Both years lack their century. Taken modulo 100 (rounding towards minus infinity), a user
  // born in 85 is 41 in 26 instead of -59: the window assumes nobody is 100 or older.
  const Working whole_centuries = std::floor(static_cast<Working>(age) / 100);
  return store(static_cast<Working>(age) - 100 * whole_centuries);
}

Totals scan_user_file(ChannelTable& files, int number, float start_record,
                      const CurrentDate& today) {
  Totals totals;
  totals.next_record = start_record;
  // The records are read kScanBlockRecords at a time and decoded in place; each read fills the
  // block whole (zero bytes past the end of the file, so the end needs no test of its own: a
  // missing record has an empty name). The block is all the memory the scan holds, whatever the
  // size of the file.
  std::vector<std::uint8_t> block(static_cast<std::size_t>(kScanBlockRecords) * kUserRecordLength);
  // The record number as an integer, kept in step with next_record: next_record only ever holds
  // whole numbers far below 2^24 (the file layer refuses byte positions past 2^31 long before),
  // so the integer is exactly what converting next_record would give, without the conversion on
  // every record.
  std::int32_t record_number = round_to_int32(start_record);
  for (;;) {
    const int records = read_records(files, number, record_number, kScanBlockRecords, block.data());
    for (int i = 0; i < records; ++i, ++record_number) {
      const UserRecord user =
          decode_user_record(block.data() + static_cast<std::size_t>(i) * kUserRecordLength);
      if (user.user_name.empty()) return totals;

      if (user.sex == 'M') add_into(totals.male_count, 1);
      if (user.sex == 'F') add_into(totals.female_count, 1);
      add_into(totals.upload_kb_sum, user.upload_kb);
      add_into(totals.download_kb_sum, user.download_kb);
      add_into(totals.uploads_sum, user.uploads);
      add_into(totals.downloads_sum, user.downloads);
      add_into(totals.timebank_minutes_sum, user.timebank_minutes);
      add_into(totals.minutes_online_sum, user.minutes_online);
      add_into(totals.posts_sum, user.posts);
      add_into(totals.logons_sum, user.logons);
      add_into(totals.email_sent_sum, user.email_sent);
      add_into(totals.feedback_sent_sum, user.feedback_sent);
      add_into(totals.age_sum, user_age(today, user.birth_date));

      add_into(totals.next_record, 1);
    }
  }
}

}  // namespace tally
