#include "shared/config_check.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <utility>

#include "shared/averages.h"
#include "shared/board_config.h"
#include "shared/command_line.h"
#include "shared/config_file.h"
#include "shared/config_findings.h"
#include "shared/drive_map.h"
#include "shared/file_names.h"
#include "shared/files.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "shared/user_record.h"
#include "shared/user_scan.h"

namespace tally {
namespace {

constexpr int kConfigChannel = 1;
constexpr int kUserFileChannel = 2;

// The findings with the line each is about (0: the file as a whole), kept in line order.
struct Findings {
  std::vector<std::pair<int, std::string>> lines;

  void add(int line, const std::string& text) {
    std::string finding = std::string(kConfigFileName) + ":";
    if (line > 0) finding += std::to_string(line) + ":";
    finding += " " + text;
    for (const auto& [at, known] : lines) {
      if (known == finding) return;  // the .ans and .asc names fail alike
    }
    lines.emplace_back(line, std::move(finding));
  }
};

// The cause of `failure` as the line on standard error tells it, without the program's name:
// the file named as the run names it (in the DOS form where the file system has drive letters).
std::string cause_text(ChannelTable& files, const RuntimeError& failure) {
  const ErrorCause& cause = failure.cause();
  if (cause.path.empty() && !cause.reason.empty()) return cause.reason;
  const std::string line = system_cause_line("", failure, files.layer.has_drive_letters());
  return line.substr(2);
}

// What a run that met `failure` would do.
std::string stop_text(const RuntimeError& failure) {
  return run_stops_text(failure);
}

// The total size of the open user file: as its handle told it at the opening, or where the file
// system does not tell, read through the handle.
std::int64_t file_size(ChannelTable& files, int number) {
  FileChannel* channel = find_channel(files, number);
  if (channel->size >= 0) return channel->size;
  std::vector<char> block(1 << 16);
  std::int64_t size = 0;
  for (;;) {
    const long count = files.layer.read_at(channel->handle, block.data(), block.size(), size);
    if (count <= 0) return size;
    size += count;
  }
}

// Gives up every channel still open, whatever their closes meet: a close that fails has
// released its channel already, and the failure that led here is the finding.
void discard_open_channels(ChannelTable& files) {
  for (int pass = 0; pass < 256 && any_channel_open(files); ++pass) {
    try {
      close_all_channels(files, CloseMode::discard);
    } catch (const RuntimeError&) {
      // The next pass goes on with the channels still open.
    }
  }
}

void check_user_file(ChannelTable& files, const Config& config, const ConfigSource& source,
                     const std::string& date_text, Findings& findings, CheckReport& report) {
  const int line = item_line(source, &Config::users_dir);
  const std::string value = shown_config_value(config.users_dir) + ": ";
  const std::string name = config.users_dir + "\\users.dat";
  // The run's own open tells what the run would meet: it never waits, and it refuses anything
  // but a regular file.
  try {
    open_file_channel(files, name, kUserFileChannel, kUserRecordLength, ChannelMode::record_access);
  } catch (const RuntimeError& failure) {
    findings.add(line, value + cause_text(files, failure) + stop_text(failure));
    return;
  }
  const std::string& open_path = find_channel(files, kUserFileChannel)->open_path;
  const std::string path = files.layer.has_drive_letters() ? dos_form(open_path) : open_path;
  const std::int64_t size = file_size(files, kUserFileChannel);
  if (size % kUserRecordLength != 0) {
    findings.add(line, value + path + " is " + thousands(static_cast<std::size_t>(size)) +
                           " bytes, not a whole number of " + thousands(kUserRecordLength) +
                           "-byte records");
  }
  const float start = first_user_record(config.include_sysop);
  try {
    const Totals totals =
        scan_user_file(files, kUserFileChannel, start, read_current_date(date_text));
    report.users = static_cast<long long>(totals.next_record - start);
    compute_averages(totals, start);
  } catch (const RuntimeError& failure) {
    findings.add(line, value + cause_text(files, failure) + stop_text(failure));
  }
  // A close can fail too (a network file system's late error): the run would stop there.
  try {
    close_file_channels(files, {kUserFileChannel});
  } catch (const RuntimeError& failure) {
    findings.add(line, value + cause_text(files, failure) + stop_text(failure));
  }
}

// Line 3 naming a directory: the run stops before it opens a bulletin. False when it does.
bool check_bulletin_name(ChannelTable& files, const Config& config, const ConfigSource& source,
                         Findings& findings) {
  try {
    refuse_directory_base(config.output_base, item_line(source, &Config::output_base),
                          names_have_drives(files));
  } catch (const RuntimeError& failure) {
    // The origin is "tallymon.cfg line N: VALUE"; the finding starts with the value.
    const std::string& origin = failure.cause().origin;
    findings.add(item_line(source, &Config::output_base), origin.substr(origin.find(": ") + 2) +
                                                              ": " + cause_text(files, failure) +
                                                              stop_text(failure));
    return false;
  }
  return true;
}

void check_bulletins(ChannelTable& files, const Config& config, const ConfigSource& source,
                     Findings& findings) {
  for (const char* extension : {".ans", ".asc"}) {
    try {
      probe_output_file(files, config.output_base + extension);
    } catch (const RuntimeError& failure) {
      findings.add(item_line(source, &Config::output_base), shown_config_value(config.output_base) +
                                                                ": " + cause_text(files, failure) +
                                                                stop_text(failure));
    }
  }
}

}  // namespace

CheckReport check_configuration(ChannelTable& files, const std::string& date_text) {
  CheckReport report;
  Findings findings;
  Config config;
  ConfigSource source;
  try {
    config = read_board_config(files, source);
    report.acting_as = files.acting_as;
    close_file_channels(files, {kConfigChannel});
  } catch (const RuntimeError& failure) {
    report.acting_as = files.acting_as;
    discard_open_channels(files);  // the configuration's own failure is the finding
    const ErrorCause& cause = failure.cause();
    if (failure.number() == error::input_past_end && cause.config_line > 0) {
      // The line goes to the front of the reason.
      findings.add(cause.config_line, cause.reason);
    } else {
      findings.add(0, cause_text(files, failure) + stop_text(failure));
    }
    for (auto& [line, text] : findings.lines) report.findings.push_back(std::move(text));
    return report;
  }
  for (const ConfigFinding& finding : config_value_findings(config, source, FindingVoice::check))
    findings.add(finding.line, finding.text);
  try {
    check_user_file(files, config, source, date_text, findings, report);
    if (check_bulletin_name(files, config, source, findings))
      check_bulletins(files, config, source, findings);
  } catch (const RuntimeError& failure) {
    // What no part of the check expected ends the check, never the program.
    discard_open_channels(files);
    findings.add(0, cause_text(files, failure) + stop_text(failure));
  }
  std::stable_sort(findings.lines.begin(), findings.lines.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  for (auto& [line, text] : findings.lines) report.findings.push_back(std::move(text));
  return report;
}

std::string check_summary(const CheckReport& report) {
  std::string users;
  if (report.users >= 0) {
    users = thousands(static_cast<std::size_t>(report.users)) +
            (report.users == 1 ? " user would be counted" : " users would be counted");
  }
  if (report.findings.empty()) return std::string(kConfigFileName) + " is fine: " + users;
  const std::size_t n = report.findings.size();
  std::string text =
      std::string(kConfigFileName) + ": " + std::to_string(n) + (n == 1 ? " finding" : " findings");
  if (!users.empty()) text += "; " + users;
  return text;
}

int check_exit_status(const CheckReport& report) {
  return report.findings.empty() ? 0 : 1;
}

std::string authority_line(const CheckReport& report) {
  if (report.acting_as.empty()) return {};
  return std::string(kConfigFileName) + " belongs to " + report.acting_as + ": the run acts as " +
         report.acting_as;
}

void run_check(Program& program, const std::string& date_text) {
  program.files.authority_from = kConfigFileName;
  const CheckReport report = check_configuration(program.files, date_text);
  std::string text;
  for (const std::string& finding : report.findings) text += finding + "\n";
  if (const std::string line = authority_line(report); !line.empty()) text += line + "\n";
  text += check_summary(report) + "\n";
  program.standard_output(text);
  program.exit_status = check_exit_status(report);
}

}  // namespace tally
