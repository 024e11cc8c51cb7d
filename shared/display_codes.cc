#include "shared/display_codes.h"

namespace tally {
namespace {

constexpr int kLastForeground = 15;
constexpr int kLastColorCode = 23;
constexpr int kFirstBackgroundCode = 16;

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}

// The colour code at `at` ("|" and two digits, 00 to 23), or -1.
int color_code_at(std::string_view text, std::size_t at) {
  if (at + 2 >= text.size() || text[at] != '|') return -1;
  if (!is_digit(text[at + 1]) || !is_digit(text[at + 2])) return -1;
  const int value = (text[at + 1] - '0') * 10 + (text[at + 2] - '0');
  return value <= kLastColorCode ? value : -1;
}

void add_glyph(std::vector<DisplayStep>& steps, char byte) {
  if (steps.empty() || steps.back().kind != DisplayStep::Kind::glyphs)
    steps.push_back({DisplayStep::Kind::glyphs, "", 0});
  steps.back().bytes += byte;
}

}  // namespace

std::vector<DisplayStep> display_steps(std::string_view text) {
  std::vector<DisplayStep> steps;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::string_view rest = text.substr(at);
    if (const int code = color_code_at(text, at); code >= 0) {
      if (code <= kLastForeground) {
        steps.push_back({DisplayStep::Kind::foreground, "", code});
      } else {
        steps.push_back({DisplayStep::Kind::background, "", code - kFirstBackgroundCode});
      }
      at += 3;
    } else if (rest.starts_with("%CL")) {
      steps.push_back({DisplayStep::Kind::clear_screen, "", 0});
      at += 3;
    } else if (rest.starts_with("%PA")) {
      steps.push_back({DisplayStep::Kind::pause, "", 0});
      at += 3;
    } else if (rest.starts_with("\r\n")) {
      steps.push_back({DisplayStep::Kind::line_end, "", 0});
      at += 2;
    } else if (rest.front() == '\n') {
      steps.push_back({DisplayStep::Kind::line_end, "", 0});
      ++at;
    } else if (rest.front() == '\r') {
      steps.push_back({DisplayStep::Kind::line_start, "", 0});
      ++at;
    } else {
      add_glyph(steps, rest.front());
      ++at;
    }
  }
  return steps;
}

void show_display_step(Console& console, const DisplayStep& step) {
  switch (step.kind) {
    case DisplayStep::Kind::glyphs:
      console_put(console, step.bytes);
      break;
    case DisplayStep::Kind::foreground:
      console_set_foreground(console, step.color);
      break;
    case DisplayStep::Kind::background:
      console_set_background(console, step.color);
      break;
    case DisplayStep::Kind::clear_screen:
      console_clear(console);
      break;
    case DisplayStep::Kind::pause:
      break;
    case DisplayStep::Kind::line_end:
      console_new_line(console);
      break;
    case DisplayStep::Kind::line_start:
      console_move_cursor(console, console.screen.row, 0, console.screen.cursor_shape);
      break;
  }
}

}  // namespace tally
