// The configuration file on arbitrary bytes. The input is used twice:
//  - as the bytes of tallymon.cfg: reading it gives eleven values or stops with "Input past end
//    of file", touches no file, and leaves no channel open;
//  - cut at each 0xFF byte into eleven values, cleaned of what the format cannot carry (line
//    ends, commas, NUL, Ctrl-Z, blanks at either end, a leading quote): the writer must give the
//    six lines byte for byte, and reading them back must give the same eleven values.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/fuzz_sandbox.h"
#include "shared/config_file.h"
#include "shared/console.h"
#include "shared/runtime_errors.h"
#include "shared/text_output.h"

namespace {

using tally::fuzzing::finding;

std::vector<std::string*> fields(tally::Config& c) {
  std::vector<std::string*> values;
  for (const tally::ConfigField& field : tally::kConfigFields) values.push_back(&(c.*field.member));
  return values;
}

// What survives a write and a read unchanged.
std::string carried(std::string_view raw) {
  std::string value;
  for (char c : raw) {
    if (c != '\0' && c != '\r' && c != '\n' && c != '\x1A' && c != ',') value += c;
  }
  const std::size_t start = value.find_first_not_of(" \t\"");
  if (start == std::string::npos) return "";
  value.erase(0, start);
  value.erase(value.find_last_not_of(' ') + 1);
  return value;
}

void read_arbitrary_file(const std::string& bytes) {
  tally::fuzzing::clear_sandbox();
  tally::fuzzing::put_file(tally::kConfigFileName, bytes);
  tally::fuzzing::SandboxFileSystem fs;
  tally::ChannelTable files(fs);
  try {
    (void)tally::read_config_file(files);
  } catch (const tally::RuntimeError& failure) {
    if (failure.number() != tally::error::input_past_end) {
      finding("reading the configuration raised error " + std::to_string(failure.number()));
    }
  }
  tally::close_all_channels(files);
  if (!fs.changed().empty()) finding("reading the configuration changed a file");
  std::string after;
  if (!tally::fuzzing::get_file(tally::kConfigFileName, after) || after != bytes) {
    finding("reading the configuration changed its bytes");
  }
}

void write_and_read_back(std::string_view input) {
  tally::Config written;
  std::vector<std::string*> parts = fields(written);
  std::size_t field = 0;
  std::size_t start = 0;
  for (std::size_t i = 0; i <= input.size(); ++i) {
    if (i == input.size() || (input[i] == '\xFF' && field + 1 < parts.size())) {
      *parts[field++] = carried(input.substr(start, i - start));
      start = i + 1;
    }
  }

  tally::fuzzing::clear_sandbox();
  tally::fuzzing::SandboxFileSystem fs;
  tally::ChannelTable files(fs);
  tally::write_config_file(files, written);

  std::string expected;
  for (std::size_t i = 0; i < 5; ++i) expected += *parts[i] + "\r\n";
  for (std::size_t i = 5; i < 11; ++i) expected += *parts[i] + (i < 10 ? ", " : "\r\n");
  std::string bytes;
  if (!tally::fuzzing::get_file(tally::kConfigFileName, bytes)) finding("no file was written");
  if (bytes != expected) finding("the configuration file's bytes differ from its six lines");
  if (tally::fuzzing::sandbox_names().size() != 1) finding("writing left another file behind");

  tally::Config read;
  try {
    read = tally::read_config_file(files);
  } catch (const tally::RuntimeError& failure) {
    finding("reading a written file raised error " + std::to_string(failure.number()));
  }
  tally::close_all_channels(files);
  if (!(read == written)) finding("a value did not read back as it was written");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);
  read_arbitrary_file(input);
  write_and_read_back(input);
  return 0;
}
