// The whole run of the statistics generator on an arbitrary tallymon.cfg and USERS.DAT, in a
// directory of its own: the run ends normally or with an error of the table, the configuration
// and the user file keep their bytes, no file but the bulletins (and an empty users.dat the
// record access may create) is left behind, and a normal end leaves two bulletins that end with
// a line end.
//
// Input: two bytes (little-endian) giving the length of tallymon.cfg, one byte choosing the
// day of the run, the bytes of tallymon.cfg, and the rest as USERS.DAT.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "fuzz/fuzz_sandbox.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "shared/screen.h"
#include "tallymon/run.h"

namespace {

using tally::fuzzing::finding;

std::string upper(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

bool ends_with(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// "MM-15-YYYY": a month and a year of 1980 to 2001 chosen by one byte.
std::string day_of_run(std::uint8_t choice) {
  char text[16];
  std::snprintf(text, sizeof text, "%02d-15-%04d", choice % 12 + 1, 1980 + choice / 12);
  return text;
}

void check_bulletin(const std::string& name, std::string_view first_bytes) {
  std::string bytes;
  if (!tally::fuzzing::get_file(name, bytes)) finding("cannot read the bulletin " + name);
  if (bytes.compare(0, first_bytes.size(), first_bytes) != 0) {
    finding("the bulletin " + name + " does not begin with its first display codes");
  }
  if (!ends_with(bytes, "\r\n")) finding("the bulletin " + name + " does not end with CR LF");
  if (bytes.find('\x1A') != std::string::npos) finding("a bulletin holds an end-of-file byte");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return 0;
  const std::size_t config_size = std::min<std::size_t>(data[0] | (data[1] << 8), size - 3);
  const std::string config(reinterpret_cast<const char*>(data + 3), config_size);
  const std::string users(reinterpret_cast<const char*>(data + 3 + config_size),
                          size - 3 - config_size);
  const std::string today = day_of_run(data[2]);

  tally::fuzzing::clear_sandbox();
  tally::fuzzing::put_file("tallymon.cfg", config);
  tally::fuzzing::put_file("USERS.DAT", users);

  tally::fuzzing::SandboxFileSystem fs;
  tally::Program rt("TALLYMON", fs);
  rt.key_prompt_pause = std::chrono::milliseconds(0);
  const int status = tally::exit_status(tally::run_program(
      rt, [&](tally::Program& r) { tally::run_tallymon(r.console, r.files, today); }));

  if (status != 0 && !tally::fuzzing::is_table_error(status)) {
    finding("the run ended with status " + std::to_string(status));
  }
  if (tally::any_channel_open(rt.files)) finding("a channel is still open after the run");
  std::string screen;
  for (int row = 0; row < tally::kScreenRows; ++row) screen += row_text(rt.console.screen, row);
  const std::string last_line =
      status == 0 ? std::string("All done......")
                  : std::string(tally::error_message(status)) + " in module TALLYMON at address ";
  if (screen.find(last_line) == std::string::npos) {
    finding("the console does not show \"" + last_line + "\"");
  }

  int display_code = 0;
  int plain = 0;
  for (const std::string& name : tally::fuzzing::sandbox_names()) {
    std::string bytes;
    const std::string key = upper(name);
    if (name == "tallymon.cfg" || name == "USERS.DAT") {
      if (!tally::fuzzing::get_file(name, bytes) ||
          bytes != (name == "USERS.DAT" ? users : config)) {
        finding("the run changed " + name);
      }
    } else if (key == "USERS.DAT") {
      if (!tally::fuzzing::get_file(name, bytes) || !bytes.empty()) {
        finding("the created user file " + name + " is not empty");
      }
    } else if (ends_with(key, ".ANS")) {
      ++display_code;
      if (status == 0) check_bulletin(name, "%CL|");
    } else if (ends_with(key, ".ASC")) {
      ++plain;
      if (status == 0) check_bulletin(name, "%CL\r\n");
    } else {
      finding("the run left the file " + name + " behind");
    }
  }
  // Bulletins written outside the directory are refused, so a normal end wrote both in it.
  if (status == 0 && (display_code != 1 || plain != 1)) {
    finding("a normal end without one bulletin of each kind");
  }
  return 0;
}
