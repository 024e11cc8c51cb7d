#include "shared/transcript.h"

#include "shared/cp437.h"

namespace tally {
namespace {

void write_departed(Screen& screen, const std::function<void(std::string_view)>& write) {
  screen.keep_departed = true;
  if (screen.departed.empty()) return;
  std::string lines;
  for (const std::string& row : screen.departed) lines += transcript_line(row);
  screen.departed.clear();
  write(lines);
}

}  // namespace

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

void TranscriptPresenter::present(Screen& screen) {
  screen.pending_bells = 0;
  if (finished_) {
    screen.departed.clear();
    return;
  }
  write_departed(screen, write_);
}

void TranscriptPresenter::finish(Screen& screen) {
  if (finished_) return;
  present(screen);
  finished_ = true;
  std::string lines;
  for (int row = 0; row < screen.used_rows; ++row) lines += transcript_line(row_text(screen, row));
  if (!lines.empty()) write_(lines);
}

}  // namespace tally
