#pragma once
/// The scan of the user file: from the first record to count up to the first record with an
/// empty name, read in blocks of whole records and decoded in place, every figure added into
/// running 32-bit sums.

#include <array>
#include <cstdint>
#include <string_view>

#include "shared/file_channels.h"
#include "shared/statistics.h"
#include "shared/user_record.h"

namespace tally {

/// Records read in one request by the scan: the whole records that fit 128 KiB (blocks of 64 and
/// 256 KiB ran as fast; the block is all the memory the scan holds).
inline constexpr int kScanBlockRecords = 83;

/// The sums of one scan. Every member is a 32-bit float, as the averages divide them.
struct Totals {
  float next_record = 0;  // after the scan: the number of the record with the empty name
  float male_count = 0;
  float female_count = 0;
  std::array<float, kStatisticCount> sum{};  // by kStatistics; the sex's is not summed and stays 0
};

/// The month and the year within the century of the day of the run.
struct CurrentDate {
  float current_month = 0;
  float current_year = 0;
};

/// Reads "MM-DD-YYYY": the month from its first two characters, the year from its last two.
/// Cannot fail for a text of that shape.
CurrentDate read_current_date(std::string_view current_date_text);

/// The month and the year a birth date gives.
struct BirthMonthYear {
  float month = 0;
  float year = 0;
};

/// The month from the first two characters of `birth_date`, the year from its last two, each
/// the number the general reader (parse_number) finds there, stored as a 32-bit float. Two
/// digits, by far the common case, are read directly; anything else by the general reader.
BirthMonthYear read_birth_date(std::string_view birth_date);

/// The age of a user born on `birth_date` (month in the first two characters, two-digit year
/// in the last two; the day is not looked at), in whole years within a century window, so it
/// lies in 0 to below 100 whichever century the user was born in. The general path, for any
/// text: the scan takes it for the dates direct_user_age leaves to it.
float user_age(const CurrentDate& today, std::string_view birth_date);

/// Today's month and year as integers, where they are those of a real date (a whole month of 1
/// to 12 and a whole year of 0 to 99, as read_current_date gives for every day); `usable` is false
/// otherwise, and every age then takes user_age.
struct WholeDate {
  bool usable = false;
  int month = 0;
  int year = 0;
};
WholeDate whole_date(const CurrentDate& today);

/// The number user_age gives for the birth-date field at `field` (its length byte and 8 bytes),
/// worked out in integers, for the dates that allow it: the empty date (month and year 0), and a
/// date whose last two characters are digits and whose first two are digits or a digit and "/" or
/// "-". -1 for any other date, and for any date when `today` is not usable: those take user_age.
/// It is the same number user_age gives: the ages are differences of small whole numbers, exact
/// in both, and for a negative age d (-100 to -1) the century window's d - 100 * floor(d / 100)
/// is d + 100. tests/user_scan_test.cc checks it against user_age for every such date in every
/// month of the century.
inline int direct_user_age(const WholeDate& today, const std::uint8_t* field) {
  if (!today.usable) return -1;
  const std::size_t length = length_prefix(field, user_field::birth_date_size);
  const std::uint8_t* text = field + 1;
  int month = 0;
  int year = 0;
  if (length >= 2) {
    // Each character's value as a digit: above 9 when it is not one.
    const unsigned month_tens = text[0] - 48u, month_units = text[1] - 48u;
    const unsigned year_tens = text[length - 2] - 48u, year_units = text[length - 1] - 48u;
    if ((month_tens > 9) | (year_tens > 9) | (year_units > 9)) return -1;
    year = static_cast<int>(year_tens * 10 + year_units);
    if (month_units <= 9) {
      month = static_cast<int>(month_tens * 10 + month_units);
    } else if (text[1] == '/' || text[1] == '-') {
      month = static_cast<int>(month_tens);  // a one-digit month: "7/4/85"
    } else {
      return -1;
    }
  } else if (length == 1) {
    return -1;
  }
  const int age = today.year - year - (today.month < month ? 1 : 0);
  return age < 0 ? age + 100 : age;
}

/// Scans the user file open for record access as channel `number` from record `start_record`
/// (2 with the SysOp, 3 without) up to the first empty name. Raises the file layer's error when
/// a read fails.
Totals scan_user_file(ChannelTable& files, int number, float start_record,
                      const CurrentDate& today);

}  // namespace tally
