// Arbitrary terminal bytes through the key decoder, the line editor and the whole dialog.
//
// Input: eight bytes giving, bit by bit, after which byte the wait for the rest of an escape
// sequence runs out (the bits repeat every 64 bytes), then the bytes typed.
//
// Checked: decoded keys carry values in their ranges and a wait settles every sequence; the line
// editor never holds more than 255 characters nor a cursor past its text; the dialog, fed the
// keys, ends with the break end when Ctrl-C comes before the eleventh Enter, with "Input past
// end of file" when the keys run out first, and otherwise with a normal end and a tallymon.cfg
// holding the eleven lines the editor accepted, byte for byte; the screen's cursor stays on it.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "fuzz/fuzz_sandbox.h"
#include "shared/config_file.h"
#include "shared/key_sources.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "shared/screen.h"
#include "tallyset/dialog.h"
#include "tallyset/line_editor.h"

namespace {

using tally::Key;
using tally::fuzzing::finding;

class ScriptedKeys final : public tally::KeySource {
 public:
  explicit ScriptedKeys(const std::vector<Key>& keys) : keys_(keys.begin(), keys.end()) {}
  std::optional<Key> next_key() override {
    if (keys_.empty()) return std::nullopt;
    Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void discard_pending() override { keys_.clear(); }

 private:
  std::deque<Key> keys_;
};

void check_key(const Key& key) {
  switch (key.kind) {
    case Key::Kind::byte:
    case Key::Kind::alt_char:
      if (key.value < 0 || key.value > 255) finding("a character key outside 0 to 255");
      break;
    case Key::Kind::function:
    case Key::Kind::modified_function:
      if (key.value < 1 || key.value > 12) finding("a function key outside F1 to F12");
      break;
    case Key::Kind::unmappable_char:
      if (key.value < 0x80 || key.value > 0x10FFFF) finding("a refused character outside Unicode");
      break;
    default:
      break;
  }
}

std::vector<Key> decode(const std::uint8_t* mask, const std::uint8_t* bytes, std::size_t size) {
  tally::KeyDecoder decoder;
  std::vector<Key> keys;
  const auto take = [&keys](const std::vector<Key>& more) {
    for (const Key& key : more) {
      check_key(key);
      keys.push_back(key);
    }
  };
  for (std::size_t i = 0; i < size; ++i) {
    take(decoder.feed(bytes[i]));
    if ((mask[(i % 64) / 8] >> (i % 8)) & 1) {
      take(decoder.timeout());
      if (decoder.pending()) finding("a sequence is still pending after the wait");
    }
  }
  take(decoder.timeout());
  if (decoder.pending()) finding("a sequence is still pending after the wait");
  return keys;
}

struct Typed {
  std::vector<std::string> answers;  // the lines accepted with Enter, in order
  bool interrupted = false;          // Ctrl-C before the eleventh Enter
};

Typed edit(const std::vector<Key>& keys) {
  Typed typed;
  tally::LineEditor editor;
  for (const Key& key : keys) {
    const tally::EditResult result = tally::feed(editor, key);
    if (editor.text.size() > tally::kMaxLineLength) finding("the line grew past 255 characters");
    if (editor.cursor > editor.text.size()) finding("the cursor went past the text");
    if (result.outcome == tally::EditOutcome::interrupt) {
      if (editor.cursor != editor.text.size()) finding("Ctrl-C left the cursor inside the text");
      typed.interrupted = true;
      return typed;
    }
    if (result.outcome == tally::EditOutcome::accept) {
      typed.answers.push_back(editor.text);
      if (typed.answers.size() == 11) return typed;
      editor = tally::LineEditor{};
    }
  }
  return typed;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 8) return 0;
  const std::vector<Key> keys = decode(data, data + 8, size - 8);
  const Typed typed = edit(keys);

  tally::fuzzing::clear_sandbox();
  tally::fuzzing::SandboxFileSystem fs;
  tally::Program rt("TALLYSET", fs);
  rt.key_prompt_pause = std::chrono::milliseconds(0);
  ScriptedKeys source(keys);
  rt.keys = &source;
  const int status = tally::exit_status(tally::run_program(
      rt, [](tally::Program& r) { tally::run_tallyset(r.console, r.files, *r.keys); }));

  const tally::Screen& screen = rt.console.screen;
  if (screen.row < 0 || screen.row >= tally::kScreenRows || screen.column < 0 ||
      screen.column > tally::kScreenColumns) {
    finding("the cursor left the screen");
  }
  std::string bytes;
  const bool written = tally::fuzzing::get_file(tally::kConfigFileName, bytes);
  if (typed.answers.size() == 11) {
    if (status != 0) finding("eleven answers ended with status " + std::to_string(status));
    std::string expected;
    for (std::size_t i = 0; i < 5; ++i) expected += typed.answers[i] + "\r\n";
    for (std::size_t i = 5; i < 11; ++i) expected += typed.answers[i] + (i < 10 ? ", " : "\r\n");
    if (!written || bytes != expected) finding("tallymon.cfg does not hold the eleven answers");
  } else {
    const int want = typed.interrupted ? tally::kBreakExitStatus : tally::error::input_past_end;
    if (status != want) {
      finding("a dialog cut short ended with status " + std::to_string(status) + ", not " +
              std::to_string(want));
    }
    if (written) finding("a dialog cut short wrote tallymon.cfg");
    std::string shown;
    for (int row = 0; row < tally::kScreenRows; ++row) shown += row_text(screen, row);
    if (typed.interrupted && shown.find("*Break*") == std::string::npos) {
      finding("the break end does not show *Break*");
    }
  }
  if (tally::fuzzing::sandbox_names().size() > (written ? 1u : 0u)) {
    finding("the dialog left another file behind");
  }
  return 0;
}
