#include "shared/user_scan.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <utility>

#include "shared/number_parse.h"
#include "shared/statistics.h"
#include "shared/text_functions.h"
#include "shared/user_record.h"
#include "shared/working_arithmetic.h"

namespace tally {
namespace {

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
  // Differences of floats, stored: add_stored of the negated float is the same number.
  float age = add_stored(today.current_year, -birth_year);
  if (today.current_month < birth_month) age = add_stored(age, -1.0f);
  // Both years lack their century. Taken modulo 100 (rounding towards minus infinity), a user
  // born in 85 is 41 in 26 instead of -59: the window assumes nobody is 100 or older. An age
  // already within 0 to 99 is its own remainder.
  if (age >= 0 && age < 100) return age;
  const Working whole_centuries = std::floor(static_cast<Working>(age) / 100);
  return store(static_cast<Working>(age) - 100 * whole_centuries);
}

WholeDate whole_date(const CurrentDate& today) {
  const float month = today.current_month;
  const float year = today.current_year;
  WholeDate whole;
  if (month >= 1 && month <= 12 && month == std::floor(month) && year >= 0 && year <= 99 &&
      year == std::floor(year)) {
    whole = {true, static_cast<int>(month), static_cast<int>(year)};
  }
  return whole;
}

namespace {

// A 32-bit counter added into its running sum. A whole number of magnitude at most 2^24 is
// itself a float, and for two floats add_rounded is the sum formed at extended precision and
// stored. A larger one is added exactly, in 64-bit integers, and the sum rounded once to a float
// (nearest, ties to even): the same number as the extended sum stored, because that sum is exact
// too. A sum of whole numbers stays whole (a float of 2^24 or more is one), and below 2^57 (see
// check_overflow), so the exact sum has fewer than 64 significant bits, and so does the working
// number made of it.
inline float add_counter(float sum, std::int32_t value) {
  constexpr std::int32_t kWholeFloats = 1 << 24;
  if (value >= -kWholeFloats && value <= kWholeFloats) [[likely]]
    return add_rounded(sum, static_cast<float>(value));
  return rounded_to_float(static_cast<Working>(static_cast<std::int64_t>(sum) + value));
}

// The running sums of a scan. The two counts are integers: a scan reads fewer than
// 2^31 / 1567 + 1 < 2^21 records (the file layer refuses byte positions past 2^31), and every
// count below 2^24 is exact as a float, so a float adding 1 for each record would hold the very
// same number.
struct RunningSums {
  std::int32_t male_count = 0;
  std::int32_t female_count = 0;
  float next_record = 0;
  std::array<float, kStatisticCount> sum{};
};

constexpr std::size_t kAge = only_statistic_of(Source::age);
constexpr std::size_t kSexField = kStatistics[only_statistic_of(Source::sex)].offset;
constexpr std::size_t kBirthDateField = kStatistics[kAge].offset;

// Statistic I's counter in `record` added into its sum (a 16-bit one is a float as it is).
template <std::size_t I>
inline void add_counter_of(float& sum, const std::uint8_t* record) {
  constexpr Statistic s = kStatistics[I];
  if constexpr (s.source == Source::counter_32) {
    sum = add_counter(sum, counter_value(record, s));
  } else if constexpr (s.source == Source::counter_16) {
    sum = add_rounded(sum, static_cast<float>(counter_value(record, s)));
  }
}

// Every counter added, the table unrolled at compile time: each sum stays in its register. This
// is what keeps the scan at about 110 instructions a record (g++ -O3, 200,000 users, counted by
// callgrind); a plain loop over the table, which the compiler leaves rolled, takes about 244.
template <std::size_t... I>
inline void add_counters(std::array<float, kStatisticCount>& sum, const std::uint8_t* record,
                         std::index_sequence<I...>) {
  (add_counter_of<I>(sum[I], record), ...);
}

// Adds the records of a block from `first` into `running`, each field decoded straight from the
// block, up to the first record with an empty name or the first whose age takes the general
// path (direct_user_age gives -1); of that one every figure but the age has been added. Returns
// its index, or `records` when there is none. It calls nothing, and works on copies of the
// sums, which the compiler keeps in registers throughout.
int add_records(RunningSums& running, const WholeDate& today, const std::uint8_t* block, int first,
                int records) {
  std::int32_t male_count = running.male_count, female_count = running.female_count;
  float next_record = running.next_record;
  std::array<float, kStatisticCount> sum = running.sum;
  const WholeDate day = today;
  int i = first;
  for (const std::uint8_t* record = block + static_cast<std::size_t>(i) * kUserRecordLength;
       i < records; ++i, record += kUserRecordLength) {
    if (record[user_field::user_name] == 0) break;  // the empty name: a count of 0
    male_count += record[kSexField] == 'M';
    female_count += record[kSexField] == 'F';
    add_counters(sum, record, std::make_index_sequence<kStatisticCount>());
    next_record = add_rounded(next_record, 1.0f);
    const int age = direct_user_age(day, record + kBirthDateField);
    if (age < 0) break;
    sum[kAge] = add_rounded(sum[kAge], static_cast<float>(age));
  }
  running = {male_count, female_count, next_record, sum};
  return i;
}

// Overflow of the sums, checked once a block instead of at every addition, with the same
// result. A sum that overflows becomes infinite, and stays so: only finite numbers are added to
// it, and infinity plus a finite number is that infinity. So a sum is infinite at the check
// exactly when one of its additions overflowed; and the check comes before anything else can
// happen (the next read, or the averages after the empty name; nothing between two checks can
// fail or show), so the error is the same Overflow at the same moment of the run. In fact no sum
// can get there: a counter adds at most 2^31, which changes no float of 2^56 or more (half its
// spacing is 2^32), so no counter sum passes about 2^56, nor the ages (below 100 each) and the
// record number (below 2^21) theirs; the largest float is about 2^128.
void check_overflow(const RunningSums& s) {
  bool finite = std::isfinite(s.next_record);
  for (float sum : s.sum) finite = finite && std::isfinite(sum);
  if (!finite) raise_runtime_error(error::overflow);
}

Totals totals_of(const RunningSums& s) {
  Totals t;
  t.next_record = s.next_record;
  t.male_count = static_cast<float>(s.male_count);
  t.female_count = static_cast<float>(s.female_count);
  t.sum = s.sum;
  return t;
}

}  // namespace

Totals scan_user_file(ChannelTable& files, int number, float start_record,
                      const CurrentDate& today) {
  const WholeDate whole_today = whole_date(today);
  // The records are read kScanBlockRecords at a time and decoded in place; each read fills the
  // block up to the end of the file and the first missing record after it with zero bytes, so
  // the end needs no test of its own: a missing record has an empty name, and the scan stops
  // there. The block is all the memory the scan holds, whatever the
  // size of the file; every byte of it that is decoded has been read first, so it starts
  // uninitialised.
  const auto block = std::make_unique_for_overwrite<std::uint8_t[]>(
      static_cast<std::size_t>(kScanBlockRecords) * kUserRecordLength);
  // The record number as an integer, kept in step with next_record: next_record only ever holds
  // whole numbers far below 2^24 (the file layer refuses byte positions past 2^31 long before),
  // so the integer is exactly what converting next_record would give, without the conversion on
  // every record.
  std::int32_t record_number = round_to_int32(start_record);
  RunningSums sums;
  sums.next_record = start_record;
  for (;;) {
    const int records = read_records(files, number, record_number, kScanBlockRecords, block.get());
    for (int i = add_records(sums, whole_today, block.get(), 0, records); i < records;
         i = add_records(sums, whole_today, block.get(), i + 1, records)) {
      const std::uint8_t* record = block.get() + static_cast<std::size_t>(i) * kUserRecordLength;
      if (record[user_field::user_name] == 0) {
        check_overflow(sums);
        return totals_of(sums);
      }
      // A date for the general path: the record's age is all that add_records left of it.
      sums.sum[kAge] = add_rounded(
          sums.sum[kAge], user_age(today, decode_length_prefixed(record + kBirthDateField,
                                                                 user_field::birth_date_size)));
    }
    check_overflow(sums);
    record_number += records;
  }
}

}  // namespace tally
