#include "shared/config_file.h"

#include <string>

#include "shared/runtime_errors.h"
#include "shared/text_output.h"

namespace tally {

namespace {

// The channel the file is written and read on.
constexpr int kConfigChannel = 1;

constexpr int kNul = 0x00;
constexpr int kLineFeed = 0x0A;
constexpr int kCarriageReturn = 0x0D;
constexpr int kBlank = 0x20;
constexpr int kQuote = 0x22;
constexpr int kComma = 0x2C;

// The line end after a CR: an LF right after it belongs to the same line end; anything else
// starts the next item and is given back.
void finish_line_end(ChannelTable& files, int number) {
  const int c = read_channel_byte(files, number);
  if (c != kEndOfFile && c != kLineFeed) unread_channel_byte(files, number);
}

// An unquoted item, starting with `c`, up to a CR, a comma or the end of the text. LFs never
// end it: they (and one CR right after them) are dropped, which is what joins LF-only lines.
void collect_unquoted(ChannelTable& files, int number, int c, std::string& collected) {
  for (;;) {
    switch (c) {
      case kEndOfFile:
      case kComma:
        return;
      case kCarriageReturn:
        finish_line_end(files, number);
        return;
      case kLineFeed:
        do {
          c = read_channel_byte(files, number);
        } while (c == kLineFeed);
        if (c == kCarriageReturn) c = read_channel_byte(files, number);
        continue;  // the character after them is treated like any other
      case kNul:
        break;
      default:
        collected.push_back(static_cast<char>(c));
        break;
    }
    c = read_channel_byte(files, number);
  }
}

// A quoted item: everything up to the closing quote (line ends and commas included), then what
// may follow the quote on the same item: blanks, and a comma or a line end that ends it.
void collect_quoted(ChannelTable& files, int number, std::string& collected) {
  collected.push_back('"');
  int c = read_channel_byte(files, number);
  while (c != kEndOfFile && c != kQuote) {
    if (c != kNul) collected.push_back(static_cast<char>(c));
    c = read_channel_byte(files, number);
  }
  if (c == kEndOfFile) return;
  do {
    c = read_channel_byte(files, number);
  } while (c == kBlank);
  if (c == kCarriageReturn) {
    finish_line_end(files, number);
  } else if (c != kComma && c != kEndOfFile) {
    // Text after the closing quote is not part of this item: it begins the next one.
    unread_channel_byte(files, number);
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

void write_config_file(ChannelTable& files, const Config& config) {
  open_file_channel(files, kConfigFileName, kConfigChannel, kNoRecordLength,
                    ChannelMode::sequential_output);
  for (const std::string* line : {&config.bbs_name, &config.users_dir, &config.output_base,
                                  &config.include_sysop, &config.pause_at_end}) {
    file_statement(files, kConfigChannel).text(*line, Ending::line_end);
  }
  // The colour line is one statement: the values with ", " between them and none at the ends.
  Statement colours = file_statement(files, kConfigChannel);
  for (const std::string* colour : {&config.border_color, &config.header_color, &config.name_color,
                                    &config.text_color, &config.info_color}) {
    colours.text(*colour).text(", ");
  }
  colours.text(config.background_color, Ending::line_end);
  close_file_channels(files, {kConfigChannel});
}

Config read_config_file(ChannelTable& files) {
  open_file_channel(files, kConfigFileName, kConfigChannel, kNoRecordLength,
                    ChannelMode::sequential_input);
  // The eleven values are simply the first eleven items, in field order: no read skips the rest
  // of a line, so a comma inside a value shifts every later field.
  Config config;
  for (std::string* field :
       {&config.bbs_name, &config.users_dir, &config.output_base, &config.include_sysop,
        &config.pause_at_end, &config.border_color, &config.header_color, &config.name_color,
        &config.text_color, &config.info_color, &config.background_color}) {
    *field = read_text_item(files, kConfigChannel);
  }
  return config;
}

std::string read_text_item(ChannelTable& files, int number) {
  int c = read_channel_byte(files, number);
  while (c == kBlank) c = read_channel_byte(files, number);
  // Only a read that finds nothing at all is an error; an item that has begun just ends at the
  // end of the text.
  if (c == kEndOfFile) {
    const FileChannel* channel = find_channel(files, number);
    raise_file_error(error::input_past_end, channel != nullptr ? channel->open_path : "", 0);
  }
  std::string collected;
  if (c == kQuote) {
    collect_quoted(files, number, collected);
  } else {
    collect_unquoted(files, number, c, collected);
  }
  return item_value(collected);
}

}  // namespace tally
