#include "shared/transcript.h"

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
  if (!finished_) departed_ += transcript_line(row_bytes);
}

void TranscriptPresenter::present(const Screen&, const ConsoleUpdate&) {
  if (finished_ || departed_.empty()) return;
  write_(departed_);
  departed_.clear();
}

void TranscriptPresenter::finish(const Screen& screen, const ConsoleUpdate& update) {
  if (finished_) return;
  present(screen, update);
  finished_ = true;
  std::string lines;
  for (int row = 0; row < update.used_rows; ++row) lines += transcript_line(row_text(screen, row));
  if (!lines.empty()) write_(lines);
}

}  // namespace tally
