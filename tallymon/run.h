#pragma once
/// The run of the statistics generator from start to end: banner, configuration, user file scan,
/// averages, both bulletins, each stage reported on the console in its own colour.

#include <string>
#include <vector>

#include "shared/config_file.h"
#include "shared/console.h"
#include "shared/file_channels.h"

namespace tally {

/// The whole run; `current_date_text` is the day of the run as "MM-DD-YYYY". Returns after the
/// last console line (the normal end), or throws the first failure (the error end). Each finding
/// about the values of tallymon.cfg that the run goes on past is added to `warnings` (when
/// given) as soon as the file is read, for standard error once the screen is given back.
void run_tallymon(Console& console, ChannelTable& files, const std::string& current_date_text,
                  std::vector<std::string>* warnings = nullptr);

}  // namespace tally
