#include "shared/transcript.h"

#include <algorithm>
#include <utility>

#include "shared/cp437.h"

namespace tally {

std::string transcript_line(std::string_view row_bytes) {
  // 0x00 shows as a blank too, so it counts as one at the end of a row.
  std::size_t end = row_bytes.size();
  while (end > 0 && (row_bytes[end - 1] == ' ' || row_bytes[end - 1] == '\0')) --end;
  std::string line;
  line.reserve(end + 1);
  for (std::size_t i = 0; i < end; ++i) {
    line += cp437_glyph_utf8(static_cast<std::uint8_t>(row_bytes[i]));
  }
  line += '\n';
  return line;
}

void TranscriptPresenter::row_departed(std::string_view row_bytes) {
  if (finished_) return;
  // Rows leave from the top, so a row already written is the first of those written.
  if (written_rows_ > 0) {
    --written_rows_;
    return;
  }
  departed_ += transcript_line(row_bytes);
}

void TranscriptPresenter::present(const Screen& screen, const ConsoleUpdate& update) {
  if (finished_) return;
  std::string lines = std::move(departed_);
  departed_.clear();
  const int complete = std::min(screen.row, update.used_rows);
  for (; written_rows_ < complete; ++written_rows_) {
    lines += transcript_line(row_text(screen, written_rows_));
  }
  if (!lines.empty()) write_(lines);
}

void TranscriptPresenter::finish(const Screen& screen, const ConsoleUpdate& update) {
  if (finished_) return;
  present(screen, update);
  finished_ = true;
  std::string lines;
  for (int row = written_rows_; row < update.used_rows; ++row) {
    lines += transcript_line(row_text(screen, row));
  }
  if (!lines.empty()) write_(lines);
}

}  // namespace tally
