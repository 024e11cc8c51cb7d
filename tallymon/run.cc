// The run sequence of the statistics generator.
#include "tallymon/run.h"

#include <string>
#include <string_view>

#include "shared/averages.h"
#include "shared/board_config.h"
#include "shared/config_findings.h"
#include "shared/runtime_errors.h"
#include "shared/text_output.h"
#include "shared/user_record.h"
#include "shared/user_scan.h"
#include "tallymon/bulletins.h"

namespace tally {
namespace {

constexpr int kConfigFileChannel = 1;
constexpr int kUserFileChannel = 2;

std::string value_origin(int line, const std::string& value) {
  return config_line_text(line) + ": " + shown_config_value(value);
}

// Opens `name`, made from the value of `line`; a name refused before any file was asked for is
// told with the value and its line.
void open_from_value(ChannelTable& files, const std::string& name, int number, int record_length,
                     ChannelMode mode, int line, const std::string& value) {
  try {
    open_file_channel(files, name, number, record_length, mode);
  } catch (RuntimeError& failure) {
    if (failure.cause().path.empty() && !failure.cause().reason.empty())
      failure.set_origin(value_origin(line, value));
    throw;
  }
}

// A console line in one colour.
void show(Console& console, int color, std::string_view text) {
  set_console_color(console, color);
  console_statement(console).text(text, Ending::line_end);
}

}  // namespace

void run_tallymon(Console& console, ChannelTable& files, const std::string& current_date_text,
                  std::vector<std::string>* warnings) {
  clear_screen(console);
  set_console_color(console, 10);
  Statement banner = console_statement(console);
  banner.text("- TALLYMON v1.00");
  set_console_color(console, 13);
  banner.text("   by Varnholt", Ending::line_end);
  console_statement(console).text("", Ending::line_end);

  show(console, 12, "Reading config file....");
  // Run as root, the run has the authority of the configuration's owner from here on.
  files.authority_from = kConfigFileName;
  ConfigSource source;
  Config config = read_board_config(files, source);
  if (warnings != nullptr) *warnings = config_warnings(config, source);
  for (const ConfigField& field : kConfigFields) {
    if (field.kind == ConfigKind::color)
      config.*field.member = two_digit_color(config.*field.member);
  }
  float background = 0;
  try {
    background = background_number(config.background_color);
  } catch (RuntimeError& failure) {
    failure.set_origin(
        value_origin(item_line(source, &Config::background_color), config.background_color));
    failure.set_reason("the background colour is a number from 0 to 7");
    throw;
  }
  close_file_channels(files, {kConfigFileChannel});
  const float start_record = first_user_record(config.include_sysop);

  // Three items, so that the console's fit rule can move a long directory, or the file name
  // after it, to a line of its own.
  set_console_color(console, 9);
  console_statement(console)
      .text("Reading ")
      .text(config.users_dir)
      .text("\\users.dat file....", Ending::line_end);
  open_from_value(files, config.users_dir + "\\users.dat", kUserFileChannel, kUserRecordLength,
                  ChannelMode::record_access, item_line(source, &Config::users_dir),
                  config.users_dir);
  const CurrentDate today = read_current_date(current_date_text);
  const Totals totals = scan_user_file(files, kUserFileChannel, start_record, today);
  close_file_channels(files, {kUserFileChannel});

  const Averages averages = compute_averages(totals, start_record);

  show(console, 11, "Writing ANSI output file.....");
  refuse_directory_base(config.output_base, item_line(source, &Config::output_base),
                        names_have_drives(files));
  open_from_value(files, config.output_base + ".ans", kBulletinChannel, kNoRecordLength,
                  ChannelMode::sequential_output, item_line(source, &Config::output_base),
                  config.output_base);
  // After the open: a name too long for the title column overflows with the bulletin open, so
  // the error end gives it up and the old one stays.
  BulletinLayout layout;
  try {
    layout = bulletin_layout(config.bbs_name, background);
  } catch (RuntimeError& failure) {
    failure.set_origin(config_line_text(item_line(source, &Config::bbs_name)));
    throw;
  }
  write_display_code_bulletin(files, config, averages, layout);
  close_file_channels(files, {kBulletinChannel});

  show(console, 14, "Writing ASCII output file.....");
  open_from_value(files, config.output_base + ".asc", kBulletinChannel, kNoRecordLength,
                  ChannelMode::sequential_output, item_line(source, &Config::output_base),
                  config.output_base);
  write_plain_bulletin(files, config, averages, layout);
  // The plain bulletin stays open: the program end closes it with everything else.
  console_statement(console).text("", Ending::line_end);
  console_statement(console).text("", Ending::line_end);
  show(console, 15, "All done......");
  // The return is the normal end: the program end closes the plain bulletin with everything else.
}

}  // namespace tally
