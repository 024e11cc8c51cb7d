#include "tallymon/averages.h"

#include <cstdint>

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

// Every average: each sum divided by the number of users counted.
void divide_sums(const Totals& totals, float n, Averages& a) {
  a.avg_timebank_minutes = rounded_average(totals.timebank_minutes_sum, n);
  a.avg_minutes_online = rounded_average(totals.minutes_online_sum, n);
  a.avg_posts = fractional_average(totals.posts_sum, n);
  a.avg_logons = rounded_average(totals.logons_sum, n);
  a.avg_email_sent = fractional_average(totals.email_sent_sum, n);
  a.avg_feedback_sent = fractional_average(totals.feedback_sent_sum, n);
  a.avg_age = rounded_average(totals.age_sum, n);
  a.avg_downloads = fractional_average(totals.downloads_sum, n);
  a.avg_uploads = fractional_average(totals.uploads_sum, n);
  a.avg_download_kb = rounded_average(totals.download_kb_sum, n);
  a.avg_upload_kb = rounded_average(totals.upload_kb_sum, n);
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
  a.majority_sex = majority_sex(totals.male_count, totals.female_count);
  a.uploads_text = three_character_text(a.avg_uploads);
  a.downloads_text = three_character_text(a.avg_downloads);
  a.email_text = three_character_text(a.avg_email_sent);
  a.feedback_text = three_character_text(a.avg_feedback_sent);
  a.posts_text = three_character_text(a.avg_posts);
  return a;
}

std::string background_text(float background_number) {
  return trim_leading_blanks(format_number(background_number));
}

int title_column(std::string_view bbs_name) {
  const std::int16_t half =
      round_to_int16(checked_divide(static_cast<Working>(bbs_name.size()), 2));
  return 21 - half;
}

std::string three_character_text(float value) {
  return left_text(trim_leading_blanks(format_number(value)), 3);
}

BulletinLayout bulletin_layout(std::string_view bbs_name, float background_number) {
  return {title_column(bbs_name), background_text(background_number)};
}

}  // namespace tally
