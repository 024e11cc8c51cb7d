#pragma once
/// The scan of the user file: from the first record to count up to the first record with an
/// empty name, read in blocks of whole records and decoded in place, every figure added into
/// running 32-bit sums.

#include <string_view>

#include "shared/file_channels.h"

namespace tally {

/// Records read in one request by the scan: the whole records that fit 128 KiB (blocks of 64 and
/// 256 KiB ran as fast; the block is all the memory the scan holds).
inline constexpr int kScanBlockRecords = 83;

/// The sums of one scan. Every member is a 32-bit float, as the averages divide them.
struct Totals {
  float next_record = 0;  // after the scan: the number of the record with the empty name
  float male_count = 0;
  float female_count = 0;
  float minutes_online_sum = 0;
  float upload_kb_sum = 0;
  float download_kb_sum = 0;
  float uploads_sum = 0;
  float downloads_sum = 0;
  float logons_sum = 0;
  float posts_sum = 0;
  float email_sent_sum = 0;
  float feedback_sent_sum = 0;
  float timebank_minutes_sum = 0;
  float age_sum = 0;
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
/// lies in 0 to below 100 whichever century the user was born in.
float user_age(const CurrentDate& today, std::string_view birth_date);

/// Scans the user file open for record access as channel `number` from record `start_record`
/// (2 with the SysOp, 3 without) up to the first empty name. Raises the file layer's error when
/// a read fails.
Totals scan_user_file(ChannelTable& files, int number, float start_record,
                      const CurrentDate& today);

}  // namespace tally
