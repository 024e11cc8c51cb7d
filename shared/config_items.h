#pragma once
/// The items of a text read on a sequential input channel, as tallymon.cfg is read: each item
/// with the line it begins on.

#include <string>

#include "shared/file_channels.h"

namespace tally {

/// Reads the bytes of one channel and counts the line ends it passes (CR LF, CR or LF alone),
/// so that each item knows the line it began on.
struct ItemReader {
  ChannelTable& files;
  int number;
  int line_ends = 0;
  bool lf_alone = false;  // an LF without a CR before it was read
  int last = kEndOfFile;  // the last byte read
  int before_last = kEndOfFile;
  bool last_counted = false;

  int read();
  void unread();
  // The line the next byte is on.
  int line() const { return line_ends + 1; }
  // The number of lines read so far, a last line without its line end included.
  int lines() const;
};

/// The next item of `in`; `line` is set to the line it begins on. error::input_past_end when the
/// read starts at the end (an item begun just ends there). Leading blanks are skipped. An item
/// that starts with a quote runs to the closing quote (or the end), commas and line ends
/// included; blanks after the quote are skipped, a comma or a line end there ends the item, and
/// any other byte begins the next one. Any other item runs to a comma, a CR (an LF right after it
/// belongs to it) or the end; LFs inside it are dropped, and one CR right after them, so LF-only
/// lines join. NUL bytes are dropped. The value is the item without its leading blanks, tabs and
/// LFs; when it then starts with a quote, what lies between that quote and the next one (or the
/// end), otherwise the rest without its trailing blanks (tabs stay).
std::string read_item(ItemReader& in, int& line);

}  // namespace tally
