#include "shared/averages.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>

#include "shared/number_format.h"
#include "shared/runtime_errors.h"
#include "shared/text_functions.h"
#include "shared/working_arithmetic.h"

namespace tally {
namespace {

// The quotient is rounded straight from extended precision, never narrowed to 32 bits first,
// so a quotient just below a half stays below it.
float rounded_average(float sum, float count) {
  return static_cast<float>(round_to_int16(checked_divide(sum, count)));
}

float fractional_average(float sum, float count) {
  return store(checked_divide(sum, count));
}

// A rounded average, or an overflow that names the average and its value.
float named_average(float sum, float count, std::string_view what) {
  try {
    return rounded_average(sum, count);
  } catch (RuntimeError& failure) {
    if (count != 0) {
      char value[48];
      std::snprintf(value, sizeof value, "%.0Lf", static_cast<long double>(sum) / count);
      std::string reason = "the average ";
      reason.append(what).append(" of USERS.DAT is ").append(value);
      reason.append(", beyond -32768 to 32767");
      failure.set_reason(std::move(reason));
    }
    throw;
  }
}

// Every average in the order of the table: each sum divided by the number of users counted,
// and what the bulletins print of it.
void divide_sums(const Totals& totals, float n, Averages& a) {
  for (std::size_t i = 0; i < kStatisticCount; ++i) {
    switch (kStatistics[i].form) {
      case Form::whole_number:
        a.average[i] = named_average(totals.sum[i], n, kStatistics[i].what);
        break;
      case Form::three_characters:
        a.average[i] = fractional_average(totals.sum[i], n);
        a.text[i] = three_character_text(a.average[i]);
        break;
      case Form::majority_word:
        a.text[i] = majority_sex(totals.male_count, totals.female_count);
        break;
    }
  }
}

}  // namespace

bool is_yes(std::string_view answer) {
  return answer == "y" || answer == "Y";
}

std::string majority_sex(float male_count, float female_count) {
  return male_count > female_count ? "Male" : "Female";
}

float first_user_record(std::string_view include_sysop) {
  return is_yes(include_sysop) ? 2 : 3;
}

Averages compute_averages(const Totals& totals, float start_record) {
  Averages a;
  // The records from the start up to the one with the empty name are the users counted.
  a.user_count = store(static_cast<Working>(totals.next_record) - start_record);
  const float n = a.user_count;
  try {
    divide_sums(totals, n, a);
  } catch (RuntimeError& failure) {
    if (n == 0) failure.set_reason("no user was counted");
    throw;
  }
  return a;
}

std::string background_text(float background_number) {
  return trim_leading_blanks(format_number(background_number));
}

int title_column(std::string_view bbs_name) {
  try {
    const std::int16_t half =
        round_to_int16(checked_divide(static_cast<Working>(bbs_name.size()), 2));
    return 21 - half;
  } catch (RuntimeError& failure) {
    // Half the length, rounded to even, must stay within 32767.
    std::string reason = "the board name is ";
    reason.append(thousands(bbs_name.size())).append(" characters, at most ");
    reason.append(thousands(kLongestBoardName));
    failure.set_reason(std::move(reason));
    throw;
  }
}

std::string thousands(std::size_t value) {
  const std::string digits = std::to_string(value);
  std::string text;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) text.push_back(',');
    text.push_back(digits[i]);
  }
  return text;
}

std::string three_character_text(float value) {
  return left_text(trim_leading_blanks(format_number(value)), 3);
}

BulletinLayout bulletin_layout(std::string_view bbs_name, float background_number) {
  return {title_column(bbs_name), background_text(background_number)};
}

}  // namespace tally
