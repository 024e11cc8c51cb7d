#pragma once
/// Output statements: runs of items written to one target, the console or a file channel open
/// for sequential output, with the column rules for tabs, print zones and the console's fit rule.
/// The target is fixed when the statement is made, so no statement can reach into the next:
///
///   file_statement(files, 1).text("Has").tab(73).text("|", Ending::line_end);
///   console_statement(console).text("All done......", Ending::line_end);

#include <string_view>
#include <variant>

#include "shared/console.h"
#include "shared/file_channels.h"

namespace tally {

/// How an item ends.
enum class Ending { none, line_end, next_zone };

/// A statement's target: the console...
struct ConsoleTarget {
  Console* console;
};

/// ...or file channel `number` of `files`.
struct FileTarget {
  ChannelTable* files;
  int number;
};

using StatementTarget = std::variant<ConsoleTarget, FileTarget>;

/// One output statement. A statement to a file may end without a line end and the next one
/// carry on the same line: the file's column belongs to its channel.
class Statement {
 public:
  /// The fit rule, the text's bytes, then the ending.
  Statement& text(std::string_view text, Ending ending = Ending::none);
  /// The fit rule for the print form of `value`, then the print form.
  Statement& number(float value);
  /// Blanks up to column `n` (counted from 1), with a line end first when the column is past it.
  Statement& tab(int n);

 private:
  friend Statement console_statement(Console& console);
  friend Statement file_statement(ChannelTable& files, int number);
  explicit Statement(StatementTarget target) : target_(target) {}
  StatementTarget target_;
};

/// A statement to the console.
Statement console_statement(Console& console);

/// A statement to file channel `number`: error::bad_file_name_or_number when it is not open,
/// error::bad_file_mode when it is not open for sequential output.
Statement file_statement(ChannelTable& files, int number);

/// Later console output uses foreground `foreground` (0 to 31; outside raises
/// error::illegal_function_call).
void set_console_color(Console& console, int foreground);

/// Clears the console screen; cursor to line 1, column 1.
void clear_screen(Console& console);

}  // namespace tally
