#pragma once
/// The configuration file "tallymon.cfg": six CR LF lines holding the eleven Config values,
/// written whole by the dialog and read back item by item (shared/config_items.h).

#include <array>
#include <iterator>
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

/// What a value is: free text, a y or n answer, a colour of the text (0 to 15) or the colour of
/// the background (0 to 7).
enum class ConfigKind { text, yes_no, color, background };

/// One value of tallymon.cfg: its member, how messages name it ("the board name"), the line it
/// belongs on when no comma splits a line, its kind, and the dialog's question for it.
struct ConfigField {
  std::string Config::*member;
  std::string_view name;
  int line;
  ConfigKind kind;
  std::string_view question;
};

/// The eleven values in the order of the file: one on each of the first five lines, the six
/// colours on the sixth with ", " between them. Reading, writing, the dialog, the check and the
/// run all take the values from here.
inline constexpr ConfigField kConfigFields[] = {
    {&Config::bbs_name, "the board name", 1, ConfigKind::text, "Enter Your BBS Name : "},
    {&Config::users_dir, "the user file's directory", 2, ConfigKind::text,
     "Enter path to your USERS.DAT file (no trailing backslash) : "},
    {&Config::output_base, "the bulletins' name", 3, ConfigKind::text,
     "Input path and name of output file (no extension) : "},
    {&Config::include_sysop, "the SysOp answer", 4, ConfigKind::yes_no,
     "Would you like the SysOp to be included (user #1) <y or n> : "},
    {&Config::pause_at_end, "the pause answer", 5, ConfigKind::yes_no,
     "Would you like a pause (%PA) at the end of the bulletins <y or n> : "},
    {&Config::border_color, "the border colour", 6, ConfigKind::color,
     "Input Color for the Border : "},
    {&Config::header_color, "the header colour", 6, ConfigKind::color,
     "Input Color for the Header : "},
    {&Config::name_color, "the board name's colour", 6, ConfigKind::color,
     "Input Color for your BBS Name : "},
    {&Config::text_color, "the text colour", 6, ConfigKind::color,
     "Input Color for the text in the bulletin : "},
    {&Config::info_color, "the information colour", 6, ConfigKind::color,
     "Input Color for the Information in the bulletin : "},
    {&Config::background_color, "the background colour", 6, ConfigKind::background,
     "Input Color for Background (0 to 7 only!) : "},
};

/// The number of values, and of lines.
inline constexpr int kConfigValues = static_cast<int>(std::size(kConfigFields));
inline constexpr int kConfigLines = kConfigFields[kConfigValues - 1].line;

/// Where the values of a tallymon.cfg that was read came from.
struct ConfigSource {
  std::array<int, kConfigValues> item_lines{};  // the line each value's item began on (from 1)
  bool lf_only_line_ends = false;               // a line was ended by an LF without a CR
};

/// The place of `member` among the values.
constexpr int config_index(std::string Config::*member) {
  int index = 0;
  while (index < kConfigValues && kConfigFields[index].member != member) ++index;
  return index;
}

/// The line the item of `member` began on.
inline int item_line(const ConfigSource& source, std::string Config::*member) {
  return source.item_lines[config_index(member)];
}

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

}  // namespace tally
