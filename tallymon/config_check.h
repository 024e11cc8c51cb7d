#pragma once
/// `tallymon --check`: reads tallymon.cfg and the user file as a run would, changes and creates
/// nothing, and finds what would make the night's run fail or write a broken bulletin.

#include <string>
#include <vector>

#include "shared/config_file.h"
#include "shared/file_channels.h"

namespace tally {

/// Whom a finding is told to: the check speaks of a run to come ("the bulletin would hold |red"),
/// a run of itself ("the bulletin holds |red").
enum class FindingVoice { check, run };

/// A finding about the values of tallymon.cfg themselves.
struct ConfigFinding {
  int line = 0;               // the line of tallymon.cfg the value came from
  std::string text;           // "the border colour red is not a number from 0 to 15 (...)"
  bool run_finishes = false;  // the run goes on past it (and warns of it); else it stops there
};

/// The findings about the values read (`config`, with `source` telling where each came from)
/// that need no file but tallymon.cfg, in line order: LF-only line ends, a comma that shifts the
/// values, the board name's length, bytes of UTF-8 in it or a byte-order mark before it, a
/// bulletins' name that ends in .ans or .asc, a yes/no answer that is neither y nor n, a path
/// that a shell would have expanded, and colours that are no colour numbers.
std::vector<ConfigFinding> config_value_findings(const Config& config, const ConfigSource& source,
                                                 FindingVoice voice);

/// The warnings of a run: "tallymon.cfg line 6: " and the text of each finding the run goes on
/// past, in line order. None for a configuration without findings.
std::vector<std::string> config_warnings(const Config& config, const ConfigSource& source);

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
