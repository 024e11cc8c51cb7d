#pragma once
/// The configuration file "tallymon.cfg": six CR LF lines holding the eleven Config values,
/// written whole by the dialog and read back item by item (read_text_item).

#include <array>
#include <string>
#include <string_view>

#include "shared/file_channels.h"

namespace tally {

inline constexpr const char* kConfigFileName = "tallymon.cfg";

struct Config {
  std::string bbs_name;
  std::string users_dir;
  std::string output_base;
  std::string include_sysop;
  std::string pause_at_end;
  std::string border_color;
  std::string header_color;
  std::string name_color;
  std::string text_color;
  std::string info_color;
  std::string background_color;
  friend bool operator==(const Config&, const Config&) = default;
};

/// The number of values, and the index of the first colour among them.
inline constexpr int kConfigValues = 11;
inline constexpr int kFirstColorValue = 5;

/// Where the values of a tallymon.cfg that was read came from.
struct ConfigSource {
  std::array<int, kConfigValues> item_lines{};  // the line each value's item began on (from 1)
  bool lf_only_line_ends = false;               // a line was ended by an LF without a CR
};

/// The value at `index` (in field order) as messages name it: "the board name".
std::string_view config_value_name(int index);

/// "tallymon.cfg line N", the start of a message about a value of that line.
std::string config_line_text(int line);

/// What every message about LF-only line ends says: that tallymon.cfg needs CR LF, and how to
/// get them with the tools of the system the program runs on (config_file_posix.cc,
/// config_file_win.cc).
std::string_view lf_only_line_ends_text();

/// A value as a message shows it: in double quotes when it is empty, has a blank at an end or
/// holds a byte outside printable ASCII, so that what was read shows exactly; else as it is.
std::string shown_config_value(const std::string& value);

/// Writes "tallymon.cfg" in the current directory on channel 1, replacing an existing file.
/// Failures of the file layer (opening, a short write, closing) raise their run-time error.
void write_config_file(ChannelTable& files, const Config& config);

/// Opens "tallymon.cfg" as channel 1 for sequential input and reads the eleven items; the channel
/// stays open for the caller to close. error::file_not_found when the file is missing,
/// error::input_past_end when it holds fewer than eleven items (its cause then names the line
/// the file ends on, the value missing and, for LF-only line ends, the fix). `source`, when
/// given, is set to where each value came from.
Config read_config_file(ChannelTable& files, ConfigSource* source = nullptr);

/// The next item of sequential input channel `number`; error::input_past_end when the read
/// starts at the end (an item begun just ends there). Leading blanks are skipped. An item that
/// starts with a quote runs to the closing quote (or the end), commas and line ends included;
/// blanks after the quote are skipped, a comma or a line end there ends the item, and any other
/// byte begins the next one. Any other item runs to a comma, a CR (an LF right after it belongs
/// to it) or the end; LFs inside it are dropped, and one CR right after them, so LF-only lines
/// join. NUL bytes are dropped. The value is the item without its leading blanks, tabs and LFs;
/// when it then starts with a quote, what lies between that quote and the next one (or the end),
/// otherwise the rest without its trailing blanks (tabs stay).
std::string read_text_item(ChannelTable& files, int number);

}  // namespace tally
