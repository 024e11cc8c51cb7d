#include "tallymon/preview.h"

#include <optional>

#include "shared/config_file.h"
#include "shared/file_errors.h"
#include "shared/platform.h"
#include "shared/program_end.h"
#include "shared/program_main.h"
#include "shared/runtime_errors.h"
#include "tallymon/preview_text.h"

namespace tally {
namespace {

constexpr int kPreviewChannel = 1;
constexpr int kPromptForeground = 15;
constexpr int kPromptBackground = 0;
constexpr int kEscape = 0x1B;
constexpr int kBreakKey = 0x03;

std::string read_whole_channel(ChannelTable& files, int number) {
  std::string bytes;
  for (int byte = read_channel_byte(files, number); byte != kEndOfFile;
       byte = read_channel_byte(files, number)) {
    bytes += static_cast<char>(byte);
  }
  return bytes;
}

// Sets the console's colours to those of `attribute`, blinking included.
void take_colors(Console& console, std::uint8_t attribute) {
  console_set_foreground(console, foreground_of(attribute) + (blinking(attribute) ? 16 : 0));
  console_set_background(console, background_of(attribute));
}

enum class PauseAnswer { go_on, end };

PauseAnswer pause(Console& console, KeySource* keys) {
  const std::uint8_t attribute = console.screen.attribute;
  int row = console.screen.row;
  const int column = console.screen.column;
  if (column > 0) {
    console_new_line(console);
    if (console.screen.row == row) --row;  // the line end scrolled the screen
  }
  const int prompt_row = console.screen.row;
  std::vector<Cell> under;
  for (int at = 0; at < static_cast<int>(kPausePrompt.size()); ++at)
    under.push_back(cell_at(console.screen, prompt_row, at));
  console_set_foreground(console, kPromptForeground);
  console_set_background(console, kPromptBackground);
  for (int at = 0; at < static_cast<int>(kPausePrompt.size()); ++at)
    console_set_cell(console, prompt_row, at, static_cast<std::uint8_t>(kPausePrompt[at]));
  console_move_cursor(console, prompt_row, static_cast<int>(kPausePrompt.size()),
                      console.screen.cursor_shape);
  console_present(console);

  std::optional<Key> key;
  if (keys != nullptr) key = keys->next_key();
  if (key && *key == byte_key(kBreakKey)) break_end(console, *keys);
  const bool ends = !key || *key == byte_key(kEscape) || *key == byte_key('q');

  for (int at = 0; at < static_cast<int>(under.size()); ++at) {
    take_colors(console, under[static_cast<std::size_t>(at)].attribute);
    console_set_cell(console, prompt_row, at, under[static_cast<std::size_t>(at)].ch);
  }
  take_colors(console, attribute);
  console_move_cursor(console, row, column, console.screen.cursor_shape);
  console_present(console);
  return ends ? PauseAnswer::end : PauseAnswer::go_on;
}

// Writes all of `bytes` to standard output; a failed write is an error end.
void write_standard_output(Platform& platform, std::string_view bytes) {
  if (const int failure = platform.write_output(bytes); failure != 0) {
    raise_file_error(error_for_errno(failure, ChannelMode::sequential_output, FileStep::writing),
                     "standard output", failure);
  }
}

}  // namespace

std::string read_preview_file(ChannelTable& files, const PreviewRequest& request) {
  if (!request.file.empty()) {
    open_file_channel(files, request.file, kPreviewChannel, kNoRecordLength,
                      ChannelMode::sequential_input);
  } else {
    ConfigSource source;
    const Config config = read_config_file(files, &source);
    close_file_channels(files, {kPreviewChannel});
    const std::string name = config.output_base + (request.plain ? ".asc" : ".ans");
    const std::string line = config_line_text(item_line(source, &Config::output_base));
    try {
      open_file_channel(files, name, kPreviewChannel, kNoRecordLength,
                        ChannelMode::sequential_input);
    } catch (RuntimeError& failure) {
      if (failure.number() == error::file_not_found) {
        failure.set_origin(name);
        failure.set_reason("the bulletin " + line +
                           " names is not there; run 'tallymon' first to write it");
      } else if (failure.cause().path.empty() && !failure.cause().reason.empty()) {
        failure.set_origin(line + ": " + shown_config_value(config.output_base));
      }
      throw;
    }
  }
  std::string bytes = read_whole_channel(files, kPreviewChannel);
  close_file_channels(files, {kPreviewChannel});
  return bytes;
}

void show_preview(Console& console, KeySource* keys, const std::vector<DisplayStep>& steps) {
  for (const DisplayStep& step : steps) {
    if (step.kind == DisplayStep::Kind::pause) {
      if (pause(console, keys) == PauseAnswer::end) return;
    } else {
      show_display_step(console, step);
    }
  }
  console_present(console);
}

int preview_main(Platform& platform, const PreviewRequest& request) {
  const OutputScreen screen = platform.output_screen();
  if (screen.is_terminal && screen.refusal.empty()) {
    // The board's screen: drawn as the dialog draws its screens, Ctrl-C a key of its own.
    return run_main(platform, "TALLYMON", {.break_key_is_input = true, .needs_screen = true},
                    [&](Program& program) {
                      const std::string bytes = read_preview_file(program.files, request);
                      show_preview(program.console, program.keys, display_steps(bytes));
                    });
  }
  return run_main(platform, "TALLYMON", {}, [&](Program& program) {
    const std::string bytes = read_preview_file(program.files, request);
    write_standard_output(platform,
                          preview_text(display_steps(bytes), request.color == ColorWhen::always));
  });
}

}  // namespace tally
