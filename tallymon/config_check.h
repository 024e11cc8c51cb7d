#pragma once
/// `tallymon --check`: reads tallymon.cfg and the user file as a run would, changes and creates
/// nothing, and finds what would make the night's run fail or write a broken bulletin.

#include <string>
#include <vector>

#include "shared/file_channels.h"

namespace tally {

/// What the check found.
struct CheckReport {
  std::vector<std::string> findings;  // one line each, "tallymon.cfg:LINE: ..."
  long long users = -1;               // the users a run would count; -1 when not known
};

/// Checks tallymon.cfg in the current directory, the user file and the bulletins it names,
/// through the same file layer as a run (`files` must have no channel open; all are closed
/// again). `date_text` is the day of the run as "MM-DD-YYYY", for the ages.
CheckReport check_configuration(ChannelTable& files, const std::string& date_text);

/// The closing line: "tallymon.cfg is fine: 1,234 users would be counted", or how many
/// findings there are.
std::string check_summary(const CheckReport& report);

/// 0 when nothing was found, 1 otherwise.
int check_exit_status(const CheckReport& report);

/// For main: checks with the real file system and the drive map of TALLY_DRIVES (where the
/// system has no drive letters of its own). Unless `quiet`, writes each finding and the summary
/// to standard output. Returns check_exit_status, or 2 after telling standard error (as
/// "<program>: ...") that TALLY_DRIVES is malformed.
int check_main(const std::string& program, const std::string& date_text, bool quiet);

}  // namespace tally
