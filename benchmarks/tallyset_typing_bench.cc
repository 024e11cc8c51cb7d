// How many bytes the terminal receives while an answer is typed: the line entry changes the
// screen model key by key, and the renderer sends what changed. Typing at the end of the text
// should cost a small constant per key; an insert in the middle costs the shifted tail, never a
// repaint of the whole line.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "shared/console.h"
#include "shared/file_system.h"
#include "shared/program_end.h"
#include "shared/terminal_render.h"
#include "tallyset/keyboard_line.h"

namespace tally {
namespace {

// Stands where the terminal presenter stands: renders each update against what was shown last
// and counts the bytes instead of writing them.
class CountingPresenter : public ConsolePresenter {
 public:
  void row_departed(std::string_view) override {}
  void present(const Screen& screen, const ConsoleUpdate& update) override {
    bytes += render_screen(shown_, screen, {}, update.bells).size();
    shown_ = screen;
  }
  void finish(const Screen&, const ConsoleUpdate&) override {}
  std::size_t bytes = 0;

 private:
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

struct Script {
  std::vector<Key> setup;    // keys whose bytes are not counted
  std::vector<Key> metered;  // the keys measured, one cost each
};

void add_text(std::vector<Key>& keys, const std::string& text) {
  for (unsigned char ch : text) keys.push_back(byte_key(ch));
}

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
  for (auto _ : state) {
    Program rt{"TALLYSET", native_file_system()};
    CountingPresenter presenter;
    rt.console.presenter = &presenter;
    MeteredKeys keys{presenter};
    rt.keys = &keys;
    for (const Key& key : script.setup) keys.add(key, false);
    for (const Key& key : script.metered) keys.add(key, true);
    keys.add(byte_key('\r'), false);
    // The dialog's first question, three rows down, as on its first screen.
    screen_move_cursor(rt.console.screen, 3, 0);
    benchmark::DoNotOptimize(read_keyboard_line(rt, "Enter Your BBS Name : "));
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

// 255 characters typed one by one at the end of the text, across two row edges.
void TypeAtTheEnd(benchmark::State& state) {
  Script script;
  add_text(script.metered, letters(255));
  run_script(state, script);
}

// 200 characters typed, the cursor taken 100 back, insert mode on, then 55 characters inserted:
// each moves the 100 characters behind it on by one cell.
void InsertInTheMiddle(benchmark::State& state) {
  Script script;
  add_text(script.setup, letters(200));
  for (int i = 0; i < 100; ++i) script.setup.push_back(Key{Key::Kind::left});
  script.setup.push_back(Key{Key::Kind::insert});
  add_text(script.metered, letters(55));
  run_script(state, script);
}

// The same text overwritten in the middle: one cell per key.
void OverwriteInTheMiddle(benchmark::State& state) {
  Script script;
  add_text(script.setup, letters(200));
  for (int i = 0; i < 100; ++i) script.setup.push_back(Key{Key::Kind::left});
  add_text(script.metered, letters(55));
  run_script(state, script);
}

// Backspace from the end of a full text down to nothing.
void BackspaceFromTheEnd(benchmark::State& state) {
  Script script;
  add_text(script.setup, letters(255));
  for (int i = 0; i < 255; ++i) script.metered.push_back(byte_key(0x08));
  run_script(state, script);
}

BENCHMARK(TypeAtTheEnd);
BENCHMARK(InsertInTheMiddle);
BENCHMARK(OverwriteInTheMiddle);
BENCHMARK(BackspaceFromTheEnd);

}  // namespace
}  // namespace tally

BENCHMARK_MAIN();
