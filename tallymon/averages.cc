#include "tallymon/averages.h"

#include <cstdint>

#include "shared/number_format.h"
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

}  // namespace

bool is_yes(std::string_view answer) {
  return answer == "y" || answer == "Y";
}

std::string majority_sex(float male_count, float female_count) {
  return male_count > female_count ? "Male" : "Female";
}

Averages compute_averages(const Totals& totals, std::string_view include_sysop) {
  Averages a;
  // The start number is told again from the answer; the difference is the records counted.
  const Working first_record = is_yes(include_sysop) ? 2 : 3;
  a.user_count = store(totals.next_record - first_record);
  const float n = a.user_count;
  a.avg_timebank_minutes = rounded_average(totals.timebank_minutes_sum, n);
  a.avg_minutes_online = rounded_average(totals.minutes_online_sum, n);
  a.avg_posts = fractional_average(totals.posts_sum, n);
  a.avg_logons = rounded_average(totals.logons_sum, n);
  a.avg_email_sent = fractional_average(totals.email_sent_sum, n);
  a.avg_feedback_sent = fractional_average(totals.feedback_sent_sum, n);
  a.avg_age = rounded_average(totals.age_sum, n);
  a.majority_sex = majority_sex(totals.male_count, totals.female_count);
  a.avg_downloads = fractional_average(totals.downloads_sum, n);
  a.avg_uploads = fractional_average(totals.uploads_sum, n);
  a.avg_download_kb = rounded_average(totals.download_kb_sum, n);
  a.avg_upload_kb = rounded_average(totals.upload_kb_sum, n);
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

void compute_layout_values(Averages& averages, std::string_view bbs_name) {
  averages.title_column = title_column(bbs_name);
  averages.uploads_text = three_character_text(averages.avg_uploads);
  averages.downloads_text = three_character_text(averages.avg_downloads);
  averages.email_text = three_character_text(averages.avg_email_sent);
  averages.feedback_text = three_character_text(averages.avg_feedback_sent);
  averages.posts_text = three_character_text(averages.avg_posts);
}

}  // namespace tally
