#include "shared/config_items.h"

#include <string>

#include "shared/runtime_errors.h"

namespace tally {

namespace {

constexpr int kNul = 0x00;
constexpr int kLineFeed = 0x0A;
constexpr int kCarriageReturn = 0x0D;
constexpr int kBlank = 0x20;
constexpr int kQuote = 0x22;
constexpr int kComma = 0x2C;

}  // namespace

int ItemReader::read() {
  const int c = read_channel_byte(files, number);
  if (c == kEndOfFile) return c;
  before_last = last;
  last_counted = c == kCarriageReturn || (c == kLineFeed && last != kCarriageReturn);
  if (c == kLineFeed && last != kCarriageReturn) lf_alone = true;
  if (last_counted) ++line_ends;
  last = c;
  return c;
}

void ItemReader::unread() {
  unread_channel_byte(files, number);
  if (last_counted) --line_ends;
  last = before_last;
  last_counted = false;
}

int ItemReader::lines() const {
  return line_ends + (last != kEndOfFile && last != kCarriageReturn && last != kLineFeed);
}

namespace {

// The line end after a CR: an LF right after it belongs to the same line end; anything else
// starts the next item and is given back.
void finish_line_end(ItemReader& in) {
  const int c = in.read();
  if (c != kEndOfFile && c != kLineFeed) in.unread();
}

// An unquoted item, starting with `c`, up to a CR, a comma or the end of the text. LFs never
// end it: they (and one CR right after them) are dropped, which is what joins LF-only lines.
void collect_unquoted(ItemReader& in, int c, std::string& collected) {
  for (;;) {
    switch (c) {
      case kEndOfFile:
      case kComma:
        return;
      case kCarriageReturn:
        finish_line_end(in);
        return;
      case kLineFeed:
        do {
          c = in.read();
        } while (c == kLineFeed);
        if (c == kCarriageReturn) c = in.read();
        continue;  // the character after them is treated like any other
      case kNul:
        break;
      default:
        collected.push_back(static_cast<char>(c));
        break;
    }
    c = in.read();
  }
}

// A quoted item: everything up to the closing quote (line ends and commas included), then what
// may follow the quote on the same item: blanks, and a comma or a line end that ends it.
void collect_quoted(ItemReader& in, std::string& collected) {
  collected.push_back('"');
  int c = in.read();
  while (c != kEndOfFile && c != kQuote) {
    if (c != kNul) collected.push_back(static_cast<char>(c));
    c = in.read();
  }
  if (c == kEndOfFile) return;
  do {
    c = in.read();
  } while (c == kBlank);
  if (c == kCarriageReturn) {
    finish_line_end(in);
  } else if (c != kComma && c != kEndOfFile) {
    // Text after the closing quote is not part of this item: it begins the next one.
    in.unread();
  }
}

// The value of an item from its collected text: leading blanks, tabs and LFs go; a text that
// then starts with a quote gives what lies between it and the next quote, unchanged; otherwise
// trailing blanks (not tabs) go.
std::string item_value(const std::string& collected) {
  const std::size_t start = collected.find_first_not_of(" \t\n");
  if (start == std::string::npos) return {};
  if (collected[start] == '"') {
    const std::size_t close = collected.find('"', start + 1);
    return collected.substr(start + 1,
                            close == std::string::npos ? std::string::npos : close - start - 1);
  }
  const std::size_t end = collected.find_last_not_of(' ');
  return collected.substr(start, end + 1 - start);
}

}  // namespace

std::string read_item(ItemReader& in, int& line) {
  int c = in.read();
  while (c == kBlank) c = in.read();
  line = c == kCarriageReturn || c == kLineFeed ? in.line_ends : in.line();
  // Only a read that finds nothing at all is an error; an item that has begun just ends at the
  // end of the text.
  if (c == kEndOfFile) {
    const FileChannel* channel = find_channel(in.files, in.number);
    raise_file_error(error::input_past_end, channel != nullptr ? channel->open_path : "", 0);
  }
  std::string collected;
  if (c == kQuote) {
    collect_quoted(in, collected);
  } else {
    collect_unquoted(in, c, collected);
  }
  return item_value(collected);
}

}  // namespace tally
