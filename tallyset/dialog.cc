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

void line(Console& console, std::string_view text) {
  console_statement(console).text(text, Ending::line_end);
}

// The screen's head: an empty line, the banner and an empty line, in the banner colour unless
// `after_banner` names another colour for the last empty line.
void banner(Console& console, int after_banner) {
  clear_screen(console);
  set_console_color(console, kBannerColor);
  line(console, "");
  line(console, "TALLYSET - by Varnholt");
  set_console_color(console, after_banner);
  line(console, "");
}

// Asks the questions in turn, each in its colour and each followed by an empty line except the
// last, which the next screen or the closing message follows directly.
template <std::size_t N>
void ask(Console& console, KeySource& keys, Config& config, const Question (&questions)[N]) {
  for (std::size_t i = 0; i < N; ++i) {
    set_console_color(console, questions[i].color);
    config.*questions[i].field = read_keyboard_line(console, keys, questions[i].prompt);
    if (i + 1 < N) line(console, "");
  }
}

}  // namespace

void run_tallyset(Console& console, ChannelTable& files, KeySource& keys) {
  Config config;

  banner(console, kFirstScreen[0].color);
  ask(console, keys, config, kFirstScreen);

  banner(console, kBannerColor);
  write_color_chart(console);
  line(console, "");
  ask(console, keys, config, kSecondScreen);

  set_console_color(console, kBannerColor);
  line(console, "");
  line(console, "Hang on, writing TALLYMON.CFG....");
  line(console, "");
  write_config_file(files, config);
}

}  // namespace tally
