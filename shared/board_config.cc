// The board's tallymon.cfg as the run reads it, and its values' rules.
#include "shared/board_config.h"

#include <ctime>
#include <string>

#include "shared/drive_map.h"
#include "shared/file_names.h"
#include "shared/number_parse.h"
#include "shared/runtime_errors.h"
#include "shared/working_arithmetic.h"

namespace tally {
namespace {

// The value names its directory, not a file: nothing after its last separator, or only a drive.
bool names_directory(const std::string& value, bool drive_names) {
  if (value.empty() || value.back() == '\\' || value.back() == '/') return true;
  return drive_names && value.size() == 2 && drive_of_name(value) != 0;
}

}  // namespace

void refuse_directory_base(const std::string& output_base, int line, bool drive_names) {
  if (!names_directory(output_base, drive_names)) return;
  // Quoted whatever it holds: where the value ends is the point.
  throw RuntimeError(error::bad_file_name, location_of(__builtin_FILE(), __builtin_LINE()),
                     ErrorCause{{},
                                0,
                                "names a directory, not a bulletin (add a name, such as " +
                                    output_base + "average)",
                                config_line_text(line) + ": \"" + output_base + "\"",
                                line});
}

bool names_have_drives(ChannelTable& files) {
  return files.layer.has_drive_letters() || !drive_map_is_empty(files.drives);
}

std::string current_date_text() {
  const std::time_t now = std::time(nullptr);
  char text[16] = "01-01-1980";
  if (const std::tm* local = std::localtime(&now))
    std::strftime(text, sizeof text, "%m-%d-%Y", local);
  return text;
}

std::string two_digit_color(const std::string& color) {
  return color.size() == 1 ? "0" + color : color;
}

float background_number(const std::string& background_color) {
  return store(static_cast<Working>(parse_number(background_color)) + 16);
}

Config read_board_config(ChannelTable& files, ConfigSource& source) {
  try {
    return read_config_file(files, &source);
  } catch (RuntimeError& failure) {
    // "<path>: No such file or directory", and the fix after it.
    if (failure.number() == error::file_not_found && !failure.cause().path.empty() &&
        failure.cause().origin.empty()) {
      const std::string path = failure.cause().path;
      const std::string line = error_cause_line("", failure);
      failure.set_origin(path);
      failure.set_reason(line.substr(2 + path.size() + 2) +
                         " (run tallymon in the board's directory, where tallyset wrote " +
                         kConfigFileName + ")");
    }
    throw;
  }
}

}  // namespace tally
