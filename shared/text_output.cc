#include "shared/text_output.h"

#include <string>

#include "shared/number_format.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

constexpr int kConsoleWidth = kScreenColumns;
constexpr int kFileWidth = 255;
constexpr int kZoneWidth = 14;

bool to_console(const Output& out) {
  return out.selected == 0;
}

FileChannel& selected_file(Output& out) {
  FileChannel* file = find_channel(*out.files, out.selected);
  if (file == nullptr) raise_runtime_error(error::bad_file_name_or_number);
  return *file;
}

int column_of(Output& out) {
  return to_console(out) ? console_column(*out.console) : selected_file(out).column;
}

void write_file_byte(Output& out, std::uint8_t byte) {
  write_channel_byte(*out.files, out.selected, byte);
  // Looked up after the write: a write that fails releases the channel before it raises, and
  // one that succeeds leaves it where it was.
  FileChannel& file = selected_file(out);
  if (byte >= 0x20) {
    ++file.column;  // 8 bits: wraps to 0 after 255
  } else if (byte == 0x0D) {
    file.column = 0;
  }
}

void write_bytes(Output& out, std::string_view bytes) {
  if (to_console(out)) {
    for (char byte : bytes) screen_put(out.console->screen, static_cast<std::uint8_t>(byte));
  } else {
    for (char byte : bytes) write_file_byte(out, static_cast<std::uint8_t>(byte));
  }
}

void write_blanks(Output& out, int count) {
  if (count > 0) write_bytes(out, std::string(static_cast<std::size_t>(count), ' '));
}

void write_line_end(Output& out) {
  if (to_console(out)) {
    screen_line_end(out.console->screen);
  } else {
    write_file_byte(out, 0x0D);
    write_file_byte(out, 0x0A);
  }
}

// On the console an item that does not fit in the rest of the line starts a new one; an item
// longer than a whole line starts at column 0 and the console's own wrapping breaks it. A file
// line is never broken.
void apply_fit_rule(Output& out, std::size_t length) {
  if (!to_console(out)) return;
  const int column = console_column(*out.console);
  if (column != 0 && length > static_cast<std::size_t>(kConsoleWidth - column)) {
    screen_line_end(out.console->screen);
  }
}

void move_to_next_zone(Output& out) {
  const int column = column_of(out);
  const int step = kZoneWidth - column % kZoneWidth;
  // Only the console can run short of room: no whole zone would be left after the move.
  if (to_console(out) && kConsoleWidth - column < step + kZoneWidth) {
    write_line_end(out);
  } else {
    write_blanks(out, step);
  }
}

// Brings the console display up to date once per operation and, after a line end ending, hands
// output back to the console.
void finish_operation(Output& out, bool statement_ended) {
  const bool console = to_console(out);
  if (statement_ended) out.selected = 0;
  if (console) console_present(*out.console);
}

}  // namespace

TextChannel current_channel(Output& out) {
  if (to_console(out)) {
    return {ChannelKind::console, 0, static_cast<std::uint8_t>(console_column(*out.console)),
            static_cast<std::uint8_t>(kConsoleWidth)};
  }
  return {ChannelKind::file, out.selected, selected_file(out).column,
          static_cast<std::uint8_t>(kFileWidth)};
}

void select_file_channel(Output& out, int number) {
  FileChannel* file = number >= 1 && number <= 255 ? find_channel(*out.files, number) : nullptr;
  if (file == nullptr) raise_runtime_error(error::bad_file_name_or_number);
  if (file->mode != ChannelMode::sequential_output) raise_runtime_error(error::bad_file_mode);
  out.selected = number;
}

void write_text_item(Output& out, std::string_view text, Ending ending) {
  apply_fit_rule(out, text.size());
  write_bytes(out, text);
  switch (ending) {
    case Ending::none:
      break;
    case Ending::line_end:
      write_line_end(out);
      break;
    case Ending::next_zone:
      move_to_next_zone(out);
      break;
  }
  finish_operation(out, ending == Ending::line_end);
}

void write_number_item(Output& out, float value) {
  const std::string text = print_form(value);
  apply_fit_rule(out, text.size());
  write_bytes(out, text);
  finish_operation(out, false);
}

void tab_to_column(Output& out, int n) {
  const int width = to_console(out) ? kConsoleWidth : kFileWidth;
  const int target = (n >= 1 ? n - 1 : 0) % width;
  const int column = column_of(out);
  if (target < column) {
    write_line_end(out);
    write_blanks(out, target);
  } else {
    write_blanks(out, target - column);
  }
  finish_operation(out, false);
}

void end_statement(Output& out) {
  out.selected = 0;
}

void set_console_color(Output& out, int foreground) {
  if (foreground < 0 || foreground > 31) raise_runtime_error(error::illegal_function_call);
  console_set_foreground(*out.console, foreground);
}

void clear_screen(Output& out) {
  console_clear(*out.console);
}

}  // namespace tally
