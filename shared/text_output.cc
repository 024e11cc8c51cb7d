#include "shared/text_output.h"

#include <algorithm>
#include <string>

#include "shared/number_format.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

constexpr int kConsoleWidth = kScreenColumns;
constexpr int kFileWidth = 255;
constexpr int kZoneWidth = 14;

// Each rule once for each kind of target; the statement's operations below are written once
// for both.

FileChannel& target_file(const FileTarget& t) {
  FileChannel* file = find_channel(*t.files, t.number);
  if (file == nullptr) raise_runtime_error(error::bad_file_name_or_number);
  return *file;
}

int line_width(const ConsoleTarget&) {
  return kConsoleWidth;
}
int line_width(const FileTarget&) {
  return kFileWidth;
}

int column_of(const ConsoleTarget& t) {
  return console_column(*t.console);
}
int column_of(const FileTarget& t) {
  return target_file(t).column;
}

void write_bytes(const ConsoleTarget& t, std::string_view bytes) {
  console_put(*t.console, bytes);
}
void write_bytes(const FileTarget& t, std::string_view bytes) {
  write_channel_bytes(*t.files, t.number, bytes);
  FileChannel& file = target_file(t);  // after the write, as for a single byte
  std::uint8_t column = file.column;
  for (char c : bytes) {
    const auto byte = static_cast<std::uint8_t>(c);
    if (byte >= 0x20) {
      ++column;
    } else if (byte == 0x0D) {
      column = 0;
    }
  }
  file.column = column;
}

void write_blanks(const ConsoleTarget& t, int count) {
  if (count > 0) write_bytes(t, std::string(static_cast<std::size_t>(count), ' '));
}
void write_blanks(const FileTarget& t, int count) {
  constexpr std::string_view kBlanks = "                                ";
  while (count > 0) {
    const auto run = std::min(static_cast<std::size_t>(count), kBlanks.size());
    write_bytes(t, kBlanks.substr(0, run));
    count -= static_cast<int>(run);
  }
}

void write_line_end(const ConsoleTarget& t) {
  console_new_line(*t.console);
}
void write_line_end(const FileTarget& t) {
  write_bytes(t, "\r\n");
}

// On the console an item that does not fit in the rest of the line starts a new one; an item
// longer than a whole line starts at column 0 and the console's own wrapping breaks it. A file
// line is never broken.
void apply_fit_rule(const ConsoleTarget& t, std::size_t length) {
  const int column = console_column(*t.console);
  if (column != 0 && length > static_cast<std::size_t>(kConsoleWidth - column)) {
    console_new_line(*t.console);
  }
}
void apply_fit_rule(const FileTarget&, std::size_t) {}

// Only the console can run short of room: no whole zone would be left after the move.
void move_to_next_zone(const ConsoleTarget& t) {
  const int column = column_of(t);
  const int step = kZoneWidth - column % kZoneWidth;
  if (kConsoleWidth - column < step + kZoneWidth) {
    write_line_end(t);
  } else {
    write_blanks(t, step);
  }
}
void move_to_next_zone(const FileTarget& t) {
  const int column = column_of(t);
  write_blanks(t, kZoneWidth - column % kZoneWidth);
}

// Brings the console display up to date once per operation.
void finish_operation(const ConsoleTarget& t) {
  console_present(*t.console);
}
void finish_operation(const FileTarget&) {}

template <class Target>
void write_text(const Target& t, std::string_view text, Ending ending) {
  apply_fit_rule(t, text.size());
  write_bytes(t, text);
  switch (ending) {
    case Ending::none:
      break;
    case Ending::line_end:
      write_line_end(t);
      break;
    case Ending::next_zone:
      move_to_next_zone(t);
      break;
  }
  finish_operation(t);
}

template <class Target>
void write_number(const Target& t, float value) {
  const std::string text = print_form(value);
  apply_fit_rule(t, text.size());
  write_bytes(t, text);
  finish_operation(t);
}

template <class Target>
void write_tab(const Target& t, int n) {
  const int width = line_width(t);
  const int target = (n >= 1 ? n - 1 : 0) % width;
  const int column = column_of(t);
  if (target < column) {
    write_line_end(t);
    write_blanks(t, target);
  } else {
    write_blanks(t, target - column);
  }
  finish_operation(t);
}

}  // namespace

Statement console_statement(Console& console) {
  return Statement(ConsoleTarget{&console});
}

Statement file_statement(ChannelTable& files, int number) {
  FileChannel* file = number >= 1 && number <= 255 ? find_channel(files, number) : nullptr;
  if (file == nullptr) raise_runtime_error(error::bad_file_name_or_number);
  if (file->mode != ChannelMode::sequential_output) raise_runtime_error(error::bad_file_mode);
  return Statement(FileTarget{&files, number});
}

Statement& Statement::text(std::string_view text, Ending ending) {
  std::visit([&](const auto& t) { write_text(t, text, ending); }, target_);
  return *this;
}

Statement& Statement::number(float value) {
  std::visit([&](const auto& t) { write_number(t, value); }, target_);
  return *this;
}

Statement& Statement::tab(int n) {
  std::visit([&](const auto& t) { write_tab(t, n); }, target_);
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
