#pragma once
/// The console when standard output is not a terminal (a file, a pipe, cron's mail): a plain
/// UTF-8 transcript of what the screen shows, one line per screen row, with no escape sequences.

#include <functional>
#include <string>
#include <string_view>

#include "shared/console.h"

namespace tally {

/// Each row is written once, as soon as it is complete (the cursor has gone below it), when it
/// leaves the screen (scrolled off the top or cleared away) or at the end, whichever comes first,
/// as the glyphs of its bytes in UTF-8 with its trailing blanks dropped and "\n" after it; so a
/// run that is killed leaves its transcript up to its last complete line. Colours, cursor moves
/// and bells are dropped.
class TranscriptPresenter : public ConsolePresenter {
 public:
  /// `write` receives the transcript's bytes; it is not called with an empty string.
  explicit TranscriptPresenter(std::function<void(std::string_view)> write)
      : write_(std::move(write)) {}
  /// Keeps the row's line until the next present.
  void row_departed(std::string_view row_bytes) override;
  /// Writes the rows that have left the screen since the last call, then the rows above the
  /// cursor not yet written.
  void present(const Screen& screen, const ConsoleUpdate& update) override;
  /// Writes the rows still to be written and the rows in use on the screen; later calls of
  /// present and finish write nothing.
  void finish(const Screen& screen, const ConsoleUpdate& update) override;

 private:
  std::function<void(std::string_view)> write_;
  std::string departed_;  // the lines of the rows that have left the screen, not yet written
  int written_rows_ = 0;  // rows from the top of the screen already written
  bool finished_ = false;
};

/// One transcript line: the row's glyphs in UTF-8 without trailing blanks, then "\n".
std::string transcript_line(std::string_view row_bytes);

}  // namespace tally
