#pragma once
/// The averages the bulletins print, formed from the sums of one scan, and the two layout values
/// the bulletins need besides (the title's tab column and the background code text).

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include "shared/statistics.h"
#include "shared/user_scan.h"

namespace tally {

/// The averages of the statistics, by kStatistics (shared/statistics.h), which also gives the
/// order in which they are computed. A whole-number average is held as the float of its whole
/// value and printed in its print form; the others are printed only through their texts.
struct Averages {
  float user_count = 0;
  std::array<float, kStatisticCount> average{};  // the sex's stays 0
  // Where the form is a text: the three-character text of the average, or the majority sex
  // ("Male" or "Female"). Empty for the whole numbers.
  std::array<std::string, kStatisticCount> text;
};

/// What the bulletins place besides the averages.
struct BulletinLayout {
  int title_column = 0;         // the tab column of the title
  std::string background_text;  // the background colour code
};

/// True only for exactly "y" or "Y".
bool is_yes(std::string_view answer);

/// The first record the scan reads: 2 (the SysOp's) when `include_sysop` is yes, else 3.
float first_user_record(std::string_view include_sysop);

/// Every average and its text, from the sums of a scan that started at `start_record`. Raises
/// error::overflow when no user was counted (zero divided by zero) and when a rounded average
/// lies outside -32768 to 32767.
Averages compute_averages(const Totals& totals, float start_record);

/// "Male" for a strict majority of male users, else "Female" (a tie included).
std::string majority_sex(float male_count, float female_count);

/// The background colour code: the text form of `background_number` without its leading blank.
std::string background_text(float background_number);

/// The tab column of the title: 21 less half the name's length, rounded halves to even.
int title_column(std::string_view bbs_name);

/// The longest board name title_column takes: half of one more, rounded to even, overflows.
inline constexpr std::size_t kLongestBoardName = 65534;

/// The longest board name whose title stays inside the bulletin's box on one row.
inline constexpr std::size_t kLongestBoxedBoardName = 38;

/// `value` with a comma before each group of three digits: "65,534".
std::string thousands(std::size_t value);

/// The text form of `value` without leading blanks, cut (not rounded) to three characters.
std::string three_character_text(float value);

/// The layout of the bulletins of the board `bbs_name` with background `background_number`.
BulletinLayout bulletin_layout(std::string_view bbs_name, float background_number);

}  // namespace tally
