#pragma once
/// The statistics of the bulletins, one descriptor each: where a user's figure comes from, what
/// the bulletins print of its sum, and the label, unit and place they print it with. The scan,
/// the averages and both bulletins are made from this table alone, so a new statistic is one row
/// here (with, for a counter, its offset in user_field).
///
/// The rows stand in the order in which the averages are computed: the first average out of
/// range is the one that stops the run. Where the bulletins show each statistic is its own `row`
/// and `half`; a box row holds one statistic or two.

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

#include "shared/user_record.h"

namespace tally {

/// Where a user's figure comes from.
enum class Source : std::uint8_t {
  counter_16,  // the signed 16-bit counter at `offset`, summed
  counter_32,  // the signed 32-bit counter at `offset`, summed
  age,         // the age from the birth date at `offset`, summed
  sex,         // the sex byte at `offset`: "M" and "F" counted apart, not summed
};

/// What the bulletins print for a statistic.
enum class Form : std::uint8_t {
  whole_number,      // the average rounded to a whole number of -32768 to 32767: its print form
  three_characters,  // the average as it is, through its three-character text
  majority_word,     // "Male" or "Female", from the two counts
};

/// The half of a box row a statistic stands in: the first from column 2, the second from the
/// row's middle tab.
enum class Half : std::uint8_t { first, second };

struct Statistic {
  std::string_view name;  // the record field's name; the age and the sex are named so too
  std::string_view what;  // the statistic in words, for messages ("minutes online")
  Source source;
  std::size_t offset;  // the field in the record (user_field)
  Form form;
  std::string_view label;  // before the value, with its blank where the value has none
  std::string_view unit;   // after the value, likewise
  int row;                 // the bulletins' box row, from 1 at the top
  Half half;
};

inline constexpr Statistic kStatistics[] = {
    {"timebank_minutes", "time-bank minutes", Source::counter_16, user_field::timebank_minutes,
     Form::whole_number, "Has", "Minutes In The Timebank", 3, Half::first},
    {"minutes_online", "minutes online", Source::counter_32, user_field::minutes_online,
     Form::whole_number, "Has Spent", "Minutes Online", 2, Half::first},
    {"posts", "messages posted", Source::counter_16, user_field::posts, Form::three_characters,
     "Has Posted ", " Messages", 5, Half::second},
    {"logons", "logons", Source::counter_16, user_field::logons, Form::whole_number,
     "Has Logged On", "Times", 1, Half::first},
    {"email_sent", "e-mail messages sent", Source::counter_16, user_field::email_sent,
     Form::three_characters, "Has Sent ", " E-mail Messages.", 5, Half::first},
    {"feedback_sent", "feedback messages sent", Source::counter_16, user_field::feedback_sent,
     Form::three_characters, "Has Sent ", " Feedback's To The Sysop", 6, Half::first},
    {"age", "age", Source::age, user_field::birth_date, Form::whole_number, "Is", "Years Old", 6,
     Half::second},
    {"sex", "sex", Source::sex, user_field::sex, Form::majority_word, "Is Of The ", " Sex", 4,
     Half::first},
    {"downloads", "files downloaded", Source::counter_16, user_field::downloads,
     Form::three_characters, "Has Downloaded ", " Files", 4, Half::second},
    {"uploads", "files uploaded", Source::counter_16, user_field::uploads, Form::three_characters,
     "Has Uploaded ", " Files", 3, Half::second},
    {"download_kb", "kilobytes downloaded", Source::counter_32, user_field::download_kb,
     Form::whole_number, "Has Downloaded", "k", 2, Half::second},
    {"upload_kb", "kilobytes uploaded", Source::counter_32, user_field::upload_kb,
     Form::whole_number, "Has Uploaded", "k", 1, Half::second},
};

inline constexpr std::size_t kStatisticCount = std::size(kStatistics);

/// The index in kStatistics of the statistic called `name`. A name not in the table does not
/// compile.
consteval std::size_t statistic(std::string_view name) {
  for (std::size_t i = 0; i < kStatisticCount; ++i) {
    if (kStatistics[i].name == name) return i;
  }
  throw "no statistic of that name";
}

/// The index of the one statistic taken from `source` (the age, the sex). Does not compile
/// unless exactly one is.
consteval std::size_t only_statistic_of(Source source) {
  std::size_t found = kStatisticCount;
  for (std::size_t i = 0; i < kStatisticCount; ++i) {
    if (kStatistics[i].source != source) continue;
    if (found != kStatisticCount) throw "two statistics of one source";
    found = i;
  }
  if (found == kStatisticCount) throw "no statistic of that source";
  return found;
}

/// The counter of `s` in the record at `record`: the signed integer of its width at its offset.
/// Inline: the scan reads every counter straight from its block with it.
inline std::int32_t counter_value(const std::uint8_t* record, const Statistic& s) {
  return s.source == Source::counter_32 ? little_endian_32(record + s.offset)
                                        : little_endian_16(record + s.offset);
}

}  // namespace tally
