#pragma once
/// The two bulletins: the display-code bulletin (colour codes, screen clear, pause) and the plain
/// one, both drawing the same 73-column box of code page 437 line-drawing characters around the
/// same rows of one or two statistics each, an empty box row before each (kStatisticRows in
/// bulletins.cc, made from the places kStatistics gives, shared/statistics.h). A statistic is
/// its label, its value and its unit; the value is a whole-number average in its print form, or
/// a text: a fraction's three-character text or the majority sex. Each line is one or two output
/// statements on file channel 1, placed by tabs to fixed columns: a row's second statistic at
/// column 46 and its right bar at 73 in the plain bulletin, at 55 and 88 in the display-code one,
/// whose colour codes count as columns too (the right bar of a row of one at 82 there).

#include <cstddef>

#include "shared/averages.h"
#include "shared/config_file.h"
#include "shared/file_channels.h"
#include "shared/statistics.h"

namespace tally {

/// The file channel both bulletins are written on.
inline constexpr int kBulletinChannel = 1;

/// A box row of statistics: the indices in kStatistics of its first statistic and its second,
/// the second kNoStatistic in a row of one.
inline constexpr std::size_t kNoStatistic = kStatisticCount;
struct StatisticRow {
  std::size_t first;
  std::size_t second;
};

/// Writes `row` as one line of the display-code bulletin, or of the plain one, on channel 1.
/// Raises the file layer's error when a write fails.
void write_display_code_row(ChannelTable& files, const Config& config, const Averages& averages,
                            const StatisticRow& row);
void write_plain_row(ChannelTable& files, const Config& config, const Averages& averages,
                     const StatisticRow& row);

/// Writes the display-code bulletin on channel 1, which must be open for sequential output.
/// Raises the file layer's error when a write fails.
void write_display_code_bulletin(ChannelTable& files, const Config& config,
                                 const Averages& averages, const BulletinLayout& layout);

/// Writes the plain bulletin on channel 1, which must be open for sequential output. Raises the
/// file layer's error when a write fails.
void write_plain_bulletin(ChannelTable& files, const Config& config, const Averages& averages,
                          const BulletinLayout& layout);

}  // namespace tally
