#pragma once
/// `tallymon --check`: reads tallymon.cfg and the user file as a run would, changes and creates
/// nothing, and finds what would make the night's run fail or write a broken bulletin.

#include <string>
#include <vector>

#include "shared/file_channels.h"
#include "shared/program.h"

namespace tally {

/// What the check found.
struct CheckReport {
  std::vector<std::string> findings;  // one line each, "tallymon.cfg:LINE: ..."
  long long users = -1;               // the users a run would count; -1 when not known
  std::string acting_as;  // the owner of tallymon.cfg, whose authority a run as root takes
};

/// Checks tallymon.cfg in the current directory, the user file and the bulletins it names,
/// through the same file layer as a run (`files` must have no channel open; all are closed
/// again), with the run's authority where `files.authority_from` names tallymon.cfg. Nothing
/// is opened for writing, and every failure, a close's included, is a finding. `date_text` is
/// the day of the run as "MM-DD-YYYY", for the ages.
CheckReport check_configuration(ChannelTable& files, const std::string& date_text);

/// The closing line: "tallymon.cfg is fine: 1,234 users would be counted", or how many
/// findings there are.
std::string check_summary(const CheckReport& report);

/// 0 when nothing was found, 1 otherwise.
int check_exit_status(const CheckReport& report);

/// The line that tells whose authority a run as root takes: "tallymon.cfg belongs to bbs: the
/// run acts as bbs"; empty when it keeps its own.
std::string authority_line(const CheckReport& report);

/// `tallymon --check` as a body of run_main (MainOptions::writes_text): checks with the run's
/// channel table and the authority tallymon's run takes (the owner's of tallymon.cfg, when run
/// as root), writes each finding, the authority line and the summary to standard output, and
/// sets the exit status to check_exit_status.
void run_check(Program& program, const std::string& date_text);

}  // namespace tally
