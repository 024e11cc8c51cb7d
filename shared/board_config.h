#pragma once
/// The board's tallymon.cfg as the run reads it, and the rules its values follow there: the
/// colours' two digits, the background's number, a bulletins' name that names a directory, and
/// the day of the run that the user file's dates are measured from.

#include <string>

#include "shared/config_file.h"
#include "shared/file_channels.h"

namespace tally {

/// The day of the run as "MM-DD-YYYY", read from the system clock in local time.
std::string current_date_text();

/// A colour text of one character gets a leading "0" ("7" becomes "07"); any other length,
/// the empty text included, stays as it is.
std::string two_digit_color(const std::string& color);

/// The numeric value of `background_color` plus 16, as a 32-bit float ("" and "abc" give 16).
float background_number(const std::string& background_color);

/// Raises error::bad_file_name when `output_base`, the value of `line`, names a directory
/// rather than a bulletin: empty (the current directory), ending in "\" or "/", or, where
/// names have drives (`drive_names`), only a drive ("C:"). The reason gives the fix, the value
/// with "average" after it; the origin is the line and the value in double quotes.
void refuse_directory_base(const std::string& output_base, int line, bool drive_names);

/// True when names may begin with a drive: the system's letters, or those TALLY_DRIVES maps.
bool names_have_drives(ChannelTable& files);

/// read_config_file for tallymon: a tallymon.cfg missing from the current directory is told with
/// its usual cause, a run started somewhere else than in the board's directory.
Config read_board_config(ChannelTable& files, ConfigSource& source);

}  // namespace tally
