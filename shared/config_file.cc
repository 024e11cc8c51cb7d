#include "shared/config_file.h"

#include <string>
#include <utility>

#include "shared/config_items.h"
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
  const int line = in.lines() > 0 ? in.lines() : 1;
  failure.set_origin(config_line_text(line));
  failure.set_config_line(line);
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

}  // namespace tally
