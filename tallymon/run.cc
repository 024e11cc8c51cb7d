// The run sequence of the statistics generator.
#include "tallymon/run.h"

#include <string_view>

#include "shared/number_parse.h"
#include "shared/text_output.h"
#include "shared/working_arithmetic.h"
#include "tallymon/averages.h"
#include "tallymon/bulletins.h"
#include "tallymon/user_record.h"
#include "tallymon/user_scan.h"

namespace tally {
namespace {

constexpr int kConfigFileChannel = 1;
constexpr int kUserFileChannel = 2;

// A console line in one colour.
void show(Output& out, int color, std::string_view text) {
  set_console_color(out, color);
  write_text_item(out, text, Ending::line_end);
}

}  // namespace

std::string two_digit_color(const std::string& color) {
  return color.size() == 1 ? "0" + color : color;
}

float background_number(const std::string& background_color) {
  return store(static_cast<Working>(parse_number(background_color)) + 16);
}

void run_tallymon(Runtime& rt, const std::string& current_date_text) {
  Output& out = rt.output;
  clear_screen(out);
  set_console_color(out, 10);
  write_text_item(out, "- TALLYMON v1.00");
  set_console_color(out, 13);
  write_text_item(out, "   by Varnholt", Ending::line_end);
  write_text_item(out, "", Ending::line_end);

  show(out, 12, "Reading config file....");
  Config config = read_config_file(rt.files);
  for (std::string* color : {&config.border_color, &config.header_color, &config.name_color,
                             &config.text_color, &config.info_color}) {
    *color = two_digit_color(*color);
  }
  const float background = background_number(config.background_color);
  close_file_channels(rt.files, {kConfigFileChannel});
  const float start_record = is_yes(config.include_sysop) ? 2 : 3;

  // Three items, so that the console's fit rule can move a long directory, or the file name
  // after it, to a line of its own.
  set_console_color(out, 9);
  write_text_item(out, "Reading ");
  write_text_item(out, config.users_dir);
  write_text_item(out, "\\users.dat file....", Ending::line_end);
  open_file_channel(rt.files, config.users_dir + "\\users.dat", kUserFileChannel, kUserRecordLength,
                    ChannelMode::record_access);
  const CurrentDate today = read_current_date(current_date_text);
  const Totals totals = scan_user_file(rt.files, kUserFileChannel, start_record, today);
  close_file_channels(rt.files, {kUserFileChannel});

  Averages averages = compute_averages(totals, config.include_sysop);

  show(out, 11, "Writing ANSI output file.....");
  averages.background_text = background_text(background);
  open_file_channel(rt.files, config.output_base + ".ans", kBulletinChannel, kNoRecordLength,
                    ChannelMode::sequential_output);
  compute_layout_values(averages, config.bbs_name);
  write_display_code_bulletin(out, config, averages);
  close_file_channels(rt.files, {kBulletinChannel});

  show(out, 14, "Writing ASCII output file.....");
  open_file_channel(rt.files, config.output_base + ".asc", kBulletinChannel, kNoRecordLength,
                    ChannelMode::sequential_output);
  write_plain_bulletin(out, config, averages);
  // The plain bulletin stays open: the program end closes it with everything else.
  write_text_item(out, "", Ending::line_end);
  write_text_item(out, "", Ending::line_end);
  show(out, 15, "All done......");
  end_program(rt);
}

}  // namespace tally
