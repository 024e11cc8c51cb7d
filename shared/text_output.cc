#include "shared/text_output.h"

#include <string>

#include "shared/number_format.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

constexpr int kConsoleWidth = kScreenColumns;
constexpr int kFileWidth = 255;
constexpr int kZoneWidth = 14;

bool to_console(const StatementTarget& t) {
  return t.console != nullptr;
}

FileChannel& target_file(const StatementTarget& t) {
  FileChannel* file = find_channel(*t.files, t.number);
  if (file == nullptr) raise_runtime_error(error::bad_file_name_or_number);
  return *file;
}

int column_of(const StatementTarget& t) {
  return to_console(t) ? console_column(*t.console) : target_file(t).column;
}

void write_file_byte(const StatementTarget& t, std::uint8_t byte) {
  write_channel_byte(*t.files, t.number, byte);
  // Looked up after the write: a write that fails releases the channel before it raises, and
  // one that succeeds leaves it where it was.
  FileChannel& file = target_file(t);
  if (byte >= 0x20) {
    ++file.column;  // 8 bits: wraps to 0 after 255
  } else if (byte == 0x0D) {
    file.column = 0;
  }
}

void write_bytes(const StatementTarget& t, std::string_view bytes) {
  if (to_console(t)) {
    console_put(*t.console, bytes);
  } else {
    for (char byte : bytes) write_file_byte(t, static_cast<std::uint8_t>(byte));
  }
}

void write_blanks(const StatementTarget& t, int count) {
  if (count > 0) write_bytes(t, std::string(static_cast<std::size_t>(count), ' '));
}

void write_line_end(const StatementTarget& t) {
  if (to_console(t)) {
    console_new_line(*t.console);
  } else {
    write_file_byte(t, 0x0D);
    write_file_byte(t, 0x0A);
  }
}

// On the console an item that does not fit in the rest of the line starts a new one; an item
// longer than a whole line starts at column 0 and the console's own wrapping breaks it. A file
// line is never broken.
void apply_fit_rule(const StatementTarget& t, std::size_t length) {
  if (!to_console(t)) return;
  const int column = console_column(*t.console);
  if (column != 0 && length > static_cast<std::size_t>(kConsoleWidth - column)) {
    console_new_line(*t.console);
  }
}

void move_to_next_zone(const StatementTarget& t) {
  const int column = column_of(t);
  const int step = kZoneWidth - column % kZoneWidth;
  // Only the console can run short of room: no whole zone would be left after the move.
  if (to_console(t) && kConsoleWidth - column < step + kZoneWidth) {
    write_line_end(t);
  } else {
    write_blanks(t, step);
  }
}

// Brings the console display up to date once per operation.
void finish_operation(const StatementTarget& t) {
  if (to_console(t)) console_present(*t.console);
}

}  // namespace

Statement console_statement(Console& console) {
  return Statement(StatementTarget{&console, nullptr, 0});
}

Statement file_statement(ChannelTable& files, int number) {
  FileChannel* file = number >= 1 && number <= 255 ? find_channel(files, number) : nullptr;
  if (file == nullptr) raise_runtime_error(error::bad_file_name_or_number);
  if (file->mode != ChannelMode::sequential_output) raise_runtime_error(error::bad_file_mode);
  return Statement(StatementTarget{nullptr, &files, number});
}

Statement& Statement::text(std::string_view text, Ending ending) {
  apply_fit_rule(target_, text.size());
  write_bytes(target_, text);
  switch (ending) {
    case Ending::none:
      break;
    case Ending::line_end:
      write_line_end(target_);
      break;
    case Ending::next_zone:
      move_to_next_zone(target_);
      break;
  }
  finish_operation(target_);
  return *this;
}

Statement& Statement::number(float value) {
  const std::string text = print_form(value);
  apply_fit_rule(target_, text.size());
  write_bytes(target_, text);
  finish_operation(target_);
  return *this;
}

Statement& Statement::tab(int n) {
  const int width = to_console(target_) ? kConsoleWidth : kFileWidth;
  const int target = (n >= 1 ? n - 1 : 0) % width;
  const int column = column_of(target_);
  if (target < column) {
    write_line_end(target_);
    write_blanks(target_, target);
  } else {
    write_blanks(target_, target - column);
  }
  finish_operation(target_);
  return *this;
}

void set_console_color(Console& console, int foreground) {
  if (foreground < 0 || foreground > 31) raise_runtime_error(error::illegal_function_call);
  console_set_foreground(console, foreground);
}

void clear_screen(Console& console) {
  console_clear(console);
}

}  // namespace tally
