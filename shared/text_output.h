#pragma once
/// Output statements: runs of items written to one text channel, the console or a file open for
/// sequential output, with the column rules for tabs, print zones and the console's fit rule.

#include <cstdint>
#include <string_view>

#include "shared/console.h"
#include "shared/file_channels.h"

namespace tally {

/// How an item ends.
enum class Ending { none, line_end, next_zone };

/// Where output statements go: the console unless a statement selected a file channel.
struct Output {
  Output(Console& console_, ChannelTable& files_) : console(&console_), files(&files_) {}
  Console* console;
  ChannelTable* files;
  int selected = 0;  // 0: the console; otherwise the file channel of the current statement
};

enum class ChannelKind { console, file };

/// The channel a statement writes to, as the column rules see it.
struct TextChannel {
  ChannelKind kind = ChannelKind::console;
  int number = 0;           // the file channel number; 0 for the console
  std::uint8_t column = 0;  // where the next character goes; the console's is 80 on a full line
  std::uint8_t width = 80;  // 80 for the console, 255 (no limit) for a file
};

/// The channel the current statement writes to (52 when its file is no longer open).
TextChannel current_channel(Output& out);

/// The rest of this statement goes to file channel `number` (52 when not open, 54 when not open
/// for sequential output).
void select_file_channel(Output& out, int number);

/// The fit rule, the text's bytes, then the ending. A line end ends the statement.
void write_text_item(Output& out, std::string_view text, Ending ending = Ending::none);

/// The fit rule for the print form of `value`, then the print form.
void write_number_item(Output& out, float value);

/// Blanks up to column `n` (counted from 1), with a line end first when the column is past it.
void tab_to_column(Output& out, int n);

/// Ends the statement without a line end.
void end_statement(Output& out);

/// Later console output uses foreground `foreground` (0 to 31; above 31 raises 5).
void set_console_color(Output& out, int foreground);

/// Clears the console screen; cursor to line 1, column 1.
void clear_screen(Output& out);

}  // namespace tally
