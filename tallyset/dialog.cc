#include "tallyset/dialog.h"

#include <string>

#include "shared/config_file.h"
#include "shared/text_output.h"
#include "tallyset/color_chart.h"
#include "tallyset/keyboard_line.h"

namespace tally {
namespace {

constexpr int kBannerColor = 9;

struct Question {
  std::string Config::*field;
  int color;
  const char* prompt;
};

constexpr Question kFirstScreen[] = {
    {&Config::bbs_name, 10, "Enter Your BBS Name : "},
    {&Config::users_dir, 11, "Enter path to your USERS.DAT file (no trailing backslash) : "},
    {&Config::output_base, 12, "Input path and name of output file (no extension) : "},
    {&Config::include_sysop, 13, "Would you like the SysOp to be included (user #1) <y or n> : "},
    {&Config::pause_at_end, 14,
     "Would you like a pause (%PA) at the end of the bulletins <y or n> : "},
};

constexpr Question kSecondScreen[] = {
    {&Config::border_color, 10, "Input Color for the Border : "},
    {&Config::header_color, 11, "Input Color for the Header : "},
    {&Config::name_color, 12, "Input Color for your BBS Name : "},
    {&Config::text_color, 13, "Input Color for the text in the bulletin : "},
    {&Config::info_color, 14, "Input Color for the Information in the bulletin : "},
    {&Config::background_color, 15, "Input Color for Background (0 to 7 only!) : "},
};

void empty_line(Output& out) {
  write_text_item(out, "", Ending::line_end);
}

// The screen's head: an empty line, the banner and an empty line, in the banner colour unless
// `after_banner` names another colour for the last empty line.
void banner(Output& out, int after_banner) {
  clear_screen(out);
  set_console_color(out, kBannerColor);
  empty_line(out);
  write_text_item(out, "TALLYSET - by Varnholt", Ending::line_end);
  set_console_color(out, after_banner);
  empty_line(out);
}

// Asks the questions in turn, each in its colour and each followed by an empty line except the
// last, which the next screen or the closing message follows directly.
template <std::size_t N>
void ask(Runtime& rt, Config& config, const Question (&questions)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    set_console_color(rt.output, questions[i].color);
    config.*questions[i].field = read_keyboard_line(rt, questions[i].prompt);
    if (i + 1 < N) empty_line(rt.output);
  }
}

}  // namespace

void run_tallyset(Runtime& rt) {
  Output& out = rt.output;
  Config config;

  banner(out, kFirstScreen[0].color);
  ask(rt, config, kFirstScreen);

  banner(out, kBannerColor);
  write_color_chart(out);
  empty_line(out);
  ask(rt, config, kSecondScreen);

  set_console_color(out, kBannerColor);
  empty_line(out);
  write_text_item(out, "Hang on, writing TALLYMON.CFG....", Ending::line_end);
  empty_line(out);
  write_config_file(out, config);
  end_program(rt);
}

}  // namespace tally
