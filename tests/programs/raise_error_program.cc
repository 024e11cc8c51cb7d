// A tiny program for the terminal tests of the program end: it clears the screen, writes a line
// in yellow and then ends the way its first argument says.
//
//   raise_error_program N|end|break [--break-key] [--wait-go] [--record-keys]
//
//   N              raises run-time error N
//   end            takes the normal end
//   break          writes an answer being typed, then takes the break end
//   --break-key    Ctrl-C is a key (as in the dialog) instead of the terminal's interrupt
//   --wait-go      before ending, waits until a file "go" exists in the current directory, so a
//                  test can type keys while the program is still running
//   --record-keys  appends every key the program end reads to "keys.log" as "key K V", and
//                  each discarding of typed keys as "discard"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "shared/platform.h"
#include "shared/program_end.h"
#include "shared/program_main.h"
#include "shared/runtime_errors.h"
#include "shared/text_output.h"

namespace {

class RecordingKeySource : public tally::KeySource {
 public:
  explicit RecordingKeySource(tally::KeySource& inner) : inner_(inner) {}
  std::optional<tally::Key> next_key() override {
    const std::optional<tally::Key> key = inner_.next_key();
    if (key) {
      log("key " + std::to_string(static_cast<int>(key->kind)) + " " + std::to_string(key->value));
    } else {
      log("end");
    }
    return key;
  }
  void discard_pending() override {
    inner_.discard_pending();
    log("discard");
  }

 private:
  static void log(const std::string& line) {
    std::ofstream("keys.log", std::ios::app) << line << "\n";
  }
  tally::KeySource& inner_;
};

}  // namespace

int main(int argc, char** argv) {
  const std::string action = argc > 1 ? argv[1] : "end";
  bool break_key = false;
  bool wait_go = false;
  bool record_keys = false;
  for (int i = 2; i < argc; ++i) {
    const std::string flag = argv[i];
    break_key = break_key || flag == "--break-key";
    wait_go = wait_go || flag == "--wait-go";
    record_keys = record_keys || flag == "--record-keys";
  }
  const std::unique_ptr<tally::Platform> platform = tally::native_platform();
  return tally::run_main(
      *platform, "RAISEERR", {.break_key_is_input = break_key}, [&](tally::Program& program) {
        static std::optional<RecordingKeySource> recorder;
        if (record_keys && program.keys != nullptr) {
          recorder.emplace(*program.keys);
          program.keys = &*recorder;
        }
        tally::clear_screen(program.console);
        tally::set_console_color(program.console, 14);
        tally::console_statement(program.console).text("Working...", tally::Ending::line_end);
        while (wait_go && !std::filesystem::exists("go")) {
          std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        if (action == "end") return;
        if (action == "break") {
          tally::console_statement(program.console).text("Your answer : My B");
          tally::break_end(program.console, *program.keys);
        }
        tally::raise_runtime_error(std::atoi(action.c_str()));
      });
}
