#include "shared/config_file.h"

#include <string>
#include <utility>

#include "shared/runtime_errors.h"
#include "shared/text_output.h"

namespace tally {

namespace {

// The writer starts a line where a value's line differs from the one before it, and the reader
// knows a value only by its place: the lines run from 1 up without a gap.
constexpr bool lines_follow_on() {
  int line = 1;
  for (const ConfigField& field : kConfigFields) {
    if (field.line != line && field.line != line + 1) return false;
    line = field.line;
  }
  return kConfigFields[0].line == 1;
}
static_assert(lines_follow_on());

// The channel the file is written and read on.
constexpr int kConfigChannel = 1;

constexpr int kNul = 0x00;
constexpr int kLineFeed = 0x0A;
constexpr int kCarriageReturn = 0x0D;
constexpr int kBlank = 0x20;
constexpr int kQuote = 0x22;
constexpr int kComma = 0x2C;

// Reads the bytes of one channel and counts the line ends it passes (CR LF, CR or LF alone),
// so that each item knows the line it began on.
struct ItemReader {
  ChannelTable& files;
  int number;
  int line_ends = 0;
  bool lf_alone = false;  // an LF without a CR before it was read
  int last = kEndOfFile;  // the last byte read
  int before_last = kEndOfFile;
  bool last_counted = false;

  int read() {
    const int c = read_channel_byte(files, number);
    if (c == kEndOfFile) return c;
    before_last = last;
    last_counted = c == kCarriageReturn || (c == kLineFeed && last != kCarriageReturn);
    if (c == kLineFeed && last != kCarriageReturn) lf_alone = true;
    if (last_counted) ++line_ends;
    last = c;
    return c;
  }
  void unread() {
    unread_channel_byte(files, number);
    if (last_counted) --line_ends;
    last = before_last;
    last_counted = false;
  }
  // The line the next byte is on.
  int line() const { return line_ends + 1; }
  // The number of lines read so far, a last line without its line end included.
  int lines() const {
    return line_ends + (last != kEndOfFile && last != kCarriageReturn && last != kLineFeed);
  }
};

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

// Each line is one statement: its values with ", " between them and none at the ends.
void write_config_file(ChannelTable& files, const Config& config) {
  open_file_channel(files, kConfigFileName, kConfigChannel, kNoRecordLength,
                    ChannelMode::sequential_output);
  for (int index = 0; index < kConfigValues;) {
    Statement line = file_statement(files, kConfigChannel);
    const int number = kConfigFields[index].line;
    for (;;) {
      const std::string& value = config.*kConfigFields[index].member;
      if (++index == kConfigValues || kConfigFields[index].line != number) {
        line.text(value, Ending::line_end);
        break;
      }
      line.text(value).text(", ");
    }
  }
  close_file_channels(files, {kConfigChannel});
}

namespace {

// The next item of `in`; `line` is set to the line it begins on.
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

// Tells in `failure` which value is missing, and what most likely made it so.
void explain_missing_value(RuntimeError& failure, int index, const ItemReader& in) {
  std::string reason = "the file ends before " + std::string(kConfigFields[index].name) +
                       " (value " + std::to_string(index + 1) + " of " +
                       std::to_string(kConfigValues) + ")";
  const ConfigKind kind = kConfigFields[index].kind;
  if (in.lf_alone) {
    reason += "; " + std::string(lf_only_line_ends_text());
  } else if (kind == ConfigKind::color || kind == ConfigKind::background) {
    reason += "; the six colours are separated by \", \"";
  }
  failure.set_reason(std::move(reason));
  failure.set_origin(config_line_text(in.lines() > 0 ? in.lines() : 1));
}

}  // namespace

std::string_view config_value_name(int index) {
  return index >= 0 && index < kConfigValues ? kConfigFields[index].name : std::string_view{};
}

std::string config_line_text(int line) {
  return std::string(kConfigFileName) + " line " + std::to_string(line);
}

std::string shown_config_value(const std::string& value) {
  bool quoted = value.empty() || value.front() == ' ' || value.back() == ' ';
  for (char c : value) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) quoted = true;
  }
  return quoted ? "\"" + value + "\"" : value;
}

Config read_config_file(ChannelTable& files, ConfigSource* source) {
  open_file_channel(files, kConfigFileName, kConfigChannel, kNoRecordLength,
                    ChannelMode::sequential_input);
  // The eleven values are simply the first eleven items, in field order: no read skips the rest
  // of a line, so a comma inside a value shifts every later field.
  Config config;
  ConfigSource found;
  ItemReader in{files, kConfigChannel};
  for (int index = 0; index < kConfigValues; ++index) {
    try {
      config.*kConfigFields[index].member = read_item(in, found.item_lines[index]);
    } catch (RuntimeError& failure) {
      if (failure.number() != error::input_past_end) throw;
      explain_missing_value(failure, index, in);
      throw;
    }
  }
  found.lf_only_line_ends = in.lf_alone;
  if (source != nullptr) *source = found;
  return config;
}

std::string read_text_item(ChannelTable& files, int number) {
  ItemReader in{files, number};
  int line = 0;
  return read_item(in, line);
}

}  // namespace tally
