#include "tallyset/dialog.h"

#include <string>

#include "shared/config_file.h"
#include "shared/text_output.h"
#include "tallyset/color_chart.h"
#include "tallyset/keyboard_line.h"

namespace tally {
namespace {

constexpr int kBannerColor = 9;

// The first question of each screen is asked in this colour, each next one in the next colour.
constexpr int kFirstQuestionColor = 10;

// The first screen asks for the values of the first five lines; the second for the colours.
constexpr int kSecondScreenLine = kConfigLines;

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

// Asks for the values of lines `first` to `last` in turn, each in its colour and each followed by
// an empty line except the last, which the next screen or the closing message follows directly.
void ask(Console& console, KeySource& keys, Config& config, int first, int last) {
  int color = kFirstQuestionColor;
  for (int index = 0; index < kConfigValues; ++index) {
    const ConfigField& field = kConfigFields[index];
    if (field.line < first || field.line > last) continue;
    set_console_color(console, color++);
    config.*field.member = read_keyboard_line(console, keys, field.question);
    if (index + 1 < kConfigValues && kConfigFields[index + 1].line <= last) line(console, "");
  }
}

}  // namespace

void run_tallyset(Console& console, ChannelTable& files, KeySource& keys) {
  Config config;

  banner(console, kFirstQuestionColor);
  ask(console, keys, config, 1, kSecondScreenLine - 1);

  banner(console, kBannerColor);
  write_color_chart(console);
  line(console, "");
  ask(console, keys, config, kSecondScreenLine, kConfigLines);

  set_console_color(console, kBannerColor);
  line(console, "");
  line(console, "Hang on, writing TALLYMON.CFG....");
  line(console, "");
  write_config_file(files, config);
}

}  // namespace tally
