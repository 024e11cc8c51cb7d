#pragma once
/// The two bulletins: the display-code bulletin (colour codes, screen clear, pause) and the plain
/// one, both drawing the same 73-column box of code page 437 line-drawing characters around the
/// same six rows of two statistics each, an empty box row before each (the table kStatisticRows
/// in bulletins.cc lists them top to bottom). A statistic is its label, its value and its unit;
/// the value is a whole-number average in its print form, or a text: a fraction's
/// three-character text or the majority sex. Each line is one or two output statements on file
/// channel 1, placed by tabs to fixed columns: a row's second statistic at column 46 and its
/// right bar at 73 in the plain bulletin, at 55 and 88 in the display-code one, whose colour
/// codes count as columns too.

#include "shared/config_file.h"
#include "shared/file_channels.h"
#include "tallymon/averages.h"

namespace tally {

/// The file channel both bulletins are written on.
inline constexpr int kBulletinChannel = 1;

/// Writes the display-code bulletin on channel 1, which must be open for sequential output.
/// Raises the file layer's error when a write fails.
void write_display_code_bulletin(ChannelTable& files, const Config& config,
                                 const Averages& averages, const BulletinLayout& layout);

/// Writes the plain bulletin on channel 1, which must be open for sequential output. Raises the
/// file layer's error when a write fails.
void write_plain_bulletin(ChannelTable& files, const Config& config, const Averages& averages,
                          const BulletinLayout& layout);

}  // namespace tally
