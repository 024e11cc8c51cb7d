// How many bytes the terminal receives while an answer is typed: the line entry changes the
// screen model key by key, and the renderer sends what changed. Every script runs once for each
// terminal the key decoder knows, its keys given as the bytes that terminal sends, decoded as the
// program decodes them, and rendered with that terminal's options (80 x 25; the last entry is
// a 100 x 25 xterm). The answer is typed as in the dialog's first question: the screen cleared
// in light grey, the prompt and the answer in light green, so a blank the answer leaves behind
// differs from the blanks around it in its foreground. Typing, Backspace and Delete at the end of
// the text should cost at most 4 bytes per key, an insert or a delete within a row at most 12, an
// insert or a delete with a tail of 100 characters over two or three rows at most 30.
//
// benchmarks/tallyset_pty_bytes.cc measures the real program in a pseudo-terminal.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shared/console.h"
#include "shared/files.h"
#include "shared/program.h"
#include "shared/terminal_render.h"
#include "tallyset/keyboard_line.h"

namespace tally {
namespace {

// Stands where the terminal presenter stands: renders each update against what was shown last
// and counts the bytes instead of writing them.
class CountingPresenter : public ConsolePresenter {
 public:
  explicit CountingPresenter(RenderOptions options) : options_(options) {}
  void row_departed(std::string_view) override {}
  void present(const Screen& screen, const ConsoleUpdate& update) override {
    bytes += render_screen(shown_, screen, options_, update.bells).size();
    shown_ = screen;
  }
  void finish(const Screen&, const ConsoleUpdate&) override {}
  std::size_t bytes = 0;

 private:
  RenderOptions options_;
  Screen shown_;
};

// Hands out the scripted keys and notes how many bytes the presenter had sent when each key was
// asked for; the difference between two notes is what the key before cost.
class MeteredKeys : public KeySource {
 public:
  explicit MeteredKeys(const CountingPresenter& presenter) : presenter_(&presenter) {}
  void add(Key key, bool metered) { keys_.push_back({key, metered}); }
  std::optional<Key> next_key() override {
    if (metered_pending_) costs.push_back(presenter_->bytes - bytes_before_);
    metered_pending_ = false;
    if (keys_.empty()) return std::nullopt;
    const Scripted next = keys_.front();
    keys_.pop_front();
    metered_pending_ = next.metered;
    bytes_before_ = presenter_->bytes;
    return next.key;
  }
  void discard_pending() override { keys_.clear(); }
  std::vector<std::size_t> costs;  // bytes sent for each metered key

 private:
  struct Scripted {
    Key key;
    bool metered;
  };
  const CountingPresenter* presenter_;
  std::deque<Scripted> keys_;
  bool metered_pending_ = false;
  std::size_t bytes_before_ = 0;
};

// A terminal: the bytes it sends for the keys the scripts use, and how it is drawn on.
struct Terminal {
  const char* name;
  std::string backspace;
  std::string del;
  std::string left;
  std::string insert;
  RenderOptions options;
};

RenderOptions options_of(bool cursor_shapes, int columns) {
  RenderOptions options;
  options.cursor_shapes = cursor_shapes;
  options.terminal_columns = columns;
  options.terminal_rows = kScreenRows;
  return options;
}

const Terminal kTerminals[] = {
    {"xterm", "\x7f", "\x1b[3~", "\x1b[D", "\x1b[2~", options_of(true, 80)},
    {"vt220", "\x7f", "\x1b[3~", "\x1b[D", "\x1b[2~", options_of(true, 80)},
    {"rxvt", "\x08", "\x1b[3~", "\x1b[D", "\x1b[2~", options_of(true, 80)},
    {"linux", "\x7f", "\x1b[3~", "\x1b[D", "\x1b[2~", options_of(false, 80)},
    {"xterm-100-columns", "\x7f", "\x1b[3~", "\x1b[D", "\x1b[2~", options_of(true, 100)},
};

// What the scripts are written in: a terminal's key, or text typed.
enum class Press { backspace, del, left, insert };

struct Step {
  std::vector<Key> keys;
  bool metered;
};

// The keys of one press as the decoder makes them from the terminal's bytes.
std::vector<Key> decoded(const std::string& bytes) {
  KeyDecoder decoder;
  std::vector<Key> keys;
  for (unsigned char byte : bytes) {
    for (const Key& key : decoder.feed(byte)) keys.push_back(key);
  }
  for (const Key& key : decoder.timeout()) keys.push_back(key);
  return keys;
}

class Script {
 public:
  explicit Script(const Terminal& terminal) : terminal_(&terminal) {}
  Script& type(const std::string& text, bool metered = false) {
    for (unsigned char ch : text) steps_.push_back({decoded(std::string(1, ch)), metered});
    return *this;
  }
  Script& press(Press what, int times, bool metered = false) {
    const std::string& bytes = what == Press::backspace ? terminal_->backspace
                               : what == Press::del     ? terminal_->del
                               : what == Press::left    ? terminal_->left
                                                        : terminal_->insert;
    for (int i = 0; i < times; ++i) steps_.push_back({decoded(bytes), metered});
    return *this;
  }
  const std::vector<Step>& steps() const { return steps_; }
  const Terminal& terminal() const { return *terminal_; }

 private:
  const Terminal* terminal_;
  std::vector<Step> steps_;
};

// Letters that never repeat at a neighbouring position, so that a text shifted by one cell
// changes every cell it covers.
std::string letters(std::size_t count) {
  std::string text;
  for (std::size_t i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

void run_script(benchmark::State& state, const Script& script) {
  std::vector<std::size_t> costs;
  std::size_t full_repaint = 0;
  const std::unique_ptr<Files> files = native_files();
  for (auto _ : state) {
    Program rt{"TALLYSET", *files};
    CountingPresenter presenter(script.terminal().options);
    rt.console.presenter = &presenter;
    MeteredKeys keys{presenter};
    for (const Step& step : script.steps()) {
      for (const Key& key : step.keys) keys.add(key, step.metered);
    }
    keys.add(byte_key('\r'), false);
    // The dialog's first question, three rows down, as on its first screen, in light green on
    // the screen cleared in light grey.
    screen_move_cursor(rt.console.screen, 3, 0);
    console_set_foreground(rt.console, 10);
    benchmark::DoNotOptimize(read_keyboard_line(rt.console, keys, "Enter Your BBS Name : "));
    costs = keys.costs;
    full_repaint = render_full_screen(rt.console.screen).size();
  }
  std::size_t total = 0;
  for (std::size_t cost : costs) total += cost;
  state.counters["keys"] = static_cast<double>(costs.size());
  state.counters["bytes_total"] = static_cast<double>(total);
  state.counters["bytes_per_key"] = costs.empty() ? 0.0 : static_cast<double>(total) / costs.size();
  state.counters["bytes_max_key"] =
      costs.empty() ? 0.0 : static_cast<double>(*std::max_element(costs.begin(), costs.end()));
  state.counters["bytes_min_key"] =
      costs.empty() ? 0.0 : static_cast<double>(*std::min_element(costs.begin(), costs.end()));
  state.counters["full_repaint_bytes"] = static_cast<double>(full_repaint);
}

// The prompt takes columns 1 to 22 of its row, so an answer has 58 cells on it before it goes
// on to the next row.
const struct {
  const char* name;
  void (*make)(Script&);
} kScripts[] = {
    // 255 characters typed one by one at the end of the text, across two row edges.
    {"TypeAtTheEnd", [](Script& s) { s.type(letters(255), true); }},
    // Backspace from the end of a full text down to nothing.
    {"BackspaceAtTheEnd",
     [](Script& s) { s.type(letters(255)).press(Press::backspace, 255, true); }},
    // The last character deleted again and again: the cursor put on it, then Delete.
    {"DeleteAtTheEnd",
     [](Script& s) {
       s.type(letters(255));
       for (int i = 0; i < 100; ++i) s.press(Press::left, 1).press(Press::del, 1, true);
     }},
    // 40 characters, the cursor 20 back, insert mode on, 15 inserted: each moves the rest of
    // the row on by one cell.
    {"InsertWithinARow",
     [](Script& s) {
       s.type(letters(40)).press(Press::left, 20).press(Press::insert, 1).type(letters(15), true);
     }},
    // 50 characters, the cursor 30 back, 25 deleted under it.
    {"DeleteWithinARow",
     [](Script& s) { s.type(letters(50)).press(Press::left, 30).press(Press::del, 25, true); }},
    // 50 characters, the cursor 25 back, 20 deleted before it.
    {"BackspaceWithinARow",
     [](Script& s) {
       s.type(letters(50)).press(Press::left, 25).press(Press::backspace, 20, true);
     }},
    // 200 characters typed, the cursor taken 100 back, insert mode on, then 55 characters
    // inserted: each moves the 100 characters behind it, over two rows, on by one cell.
    {"InsertInTheMiddle",
     [](Script& s) {
       s.type(letters(200)).press(Press::left, 100).press(Press::insert, 1).type(letters(55), true);
     }},
    // The same 100-character tail, 55 characters deleted under the cursor.
    {"DeleteInTheMiddle",
     [](Script& s) { s.type(letters(200)).press(Press::left, 100).press(Press::del, 55, true); }},
    // The same 100-character tail, 55 characters deleted before the cursor.
    {"BackspaceInTheMiddle",
     [](Script& s) {
       s.type(letters(200)).press(Press::left, 100).press(Press::backspace, 55, true);
     }},
    // The same text overwritten in the middle: one cell per key.
    {"OverwriteInTheMiddle",
     [](Script& s) { s.type(letters(200)).press(Press::left, 100).type(letters(55), true); }},
};

const bool kRegistered = [] {
  for (const auto& script : kScripts) {
    for (const Terminal& terminal : kTerminals) {
      Script keys(terminal);
      script.make(keys);
      benchmark::RegisterBenchmark((std::string(script.name) + "/" + terminal.name).c_str(),
                                   [keys](benchmark::State& state) { run_script(state, keys); });
    }
  }
  return true;
}();

}  // namespace
}  // namespace tally

BENCHMARK_MAIN();
