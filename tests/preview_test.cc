#include "tallymon/preview.h"

#include <gtest/gtest.h>

#include <deque>
#include <optional>
#include <string>

#include "shared/files.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "support/error_of.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"
#include "tallymon_fixtures.h"

namespace tally {
namespace {

class Keys : public KeySource {
 public:
  explicit Keys(std::string bytes) {
    for (const unsigned char ch : bytes) keys_.push_back(byte_key(ch));
  }
  std::optional<Key> next_key() override {
    if (keys_.empty()) return std::nullopt;
    const Key key = keys_.front();
    keys_.pop_front();
    return key;
  }
  void discard_pending() override {}
  std::size_t left() const { return keys_.size(); }

 private:
  std::deque<Key> keys_;
};

// Records the screen at every present while the prompt stands on it.
class PromptWatch : public ConsolePresenter {
 public:
  void row_departed(std::string_view) override {}
  void present(const Screen& screen, const ConsoleUpdate&) override {
    if (row_text(screen, screen.row).starts_with(kPausePrompt)) prompts.push_back(screen);
  }
  void finish(const Screen&, const ConsoleUpdate&) override {}
  std::vector<Screen> prompts;
};

std::string row_start(const Screen& screen, int row, std::size_t length) {
  return row_text(screen, row).substr(0, length);
}

// At %PA the prompt stands at the start of the cursor's row (the next row inside a line), in
// white on black; after the key the cells under it and the cursor are as they were, and the
// text goes on where it stood.
TEST(Preview, APauseShowsThePromptThenGivesTheScreenBack) {
  Console console;
  PromptWatch watch;
  console.presenter = &watch;
  Keys keys("xy");
  show_preview(console, &keys, display_steps("|14|17over\r\nunder\r\n\rab%PAcd\r\n%PA|03e"));
  ASSERT_EQ(watch.prompts.size(), 2u);
  // The first pause came at column 2 of row 2: the prompt went to row 3.
  const Screen& first = watch.prompts[0];
  EXPECT_EQ(first.row, 3);
  EXPECT_EQ(cell_at(first, 3, 0), (Cell{'P', make_attribute(15, 0, false)}));
  EXPECT_EQ(row_start(first, 2, 2), "ab");
  // The second at the start of row 3, after the line end of "abcd".
  const Screen& second = watch.prompts[1];
  EXPECT_EQ(second.row, 3);
  const Screen& last = console.screen;
  EXPECT_EQ(row_start(last, 0, 4), "over");
  EXPECT_EQ(row_start(last, 1, 5), "under");
  EXPECT_EQ(row_start(last, 2, 4), "abcd");
  EXPECT_EQ(cell_at(last, 3, 0), (Cell{'e', make_attribute(3, 1, false)}));
  EXPECT_EQ(cell_at(last, 3, 1), (Cell{' ', make_attribute(7, 0, false)}));
  EXPECT_EQ(keys.left(), 0u);
}

// Esc or q at a pause ends the preview there; Ctrl-C is the break end; without keys the first
// pause ends it.
TEST(Preview, EscOrQEndsCtrlCBreaks) {
  for (const std::string key : {"\x1b", "q"}) {
    Console console;
    Keys keys(key + "z");
    show_preview(console, &keys, display_steps("a%PAb%PAc"));
    EXPECT_EQ(row_start(console.screen, 0, 2), "a ");
    EXPECT_EQ(keys.left(), 1u);
  }
  Console console;
  show_preview(console, nullptr, display_steps("a%PAb"));
  EXPECT_EQ(row_start(console.screen, 0, 2), "a ");
  Keys none("");
  show_preview(console, &none, display_steps("%CLc%PAd"));
  EXPECT_EQ(row_start(console.screen, 0, 2), "c ");

  Console breaking;
  Keys ctrl_c("\x03");
  EXPECT_THROW(show_preview(breaking, &ctrl_c, display_steps("a%PAb")), BreakEnd);
}

class PreviewFile : public ::testing::Test {
 protected:
  void write_config() {
    testing::write_file(dir_.file("tallymon.cfg"), testing::config_text(testing::ConfigLines{}));
  }
  std::string read(const PreviewRequest& request) {
    testing::ScopedCurrentDir here(dir_.path());
    return read_preview_file(files_, request);
  }
  std::optional<RuntimeError> failure(const PreviewRequest& request) {
    testing::ScopedCurrentDir here(dir_.path());
    return testing::failure_of([&] { read_preview_file(files_, request); });
  }
  testing::TempDir dir_;
  ChannelTable files_{testing::real_files()};
};

// The bulletins tallymon.cfg names, or FILE; a byte 0x1A ends the text, and every channel is
// closed afterwards.
TEST_F(PreviewFile, ReadsTheNamedFileWhole) {
  write_config();
  testing::write_file(dir_.file("out.ans"), "%CL|07ans\r\n");
  testing::write_file(dir_.file("out.asc"), "%CLasc\r\n");
  testing::write_file(dir_.file("menu.txt"),
                      "menu\r\n\x1A"
                      "after");
  EXPECT_EQ(read({}), "%CL|07ans\r\n");
  EXPECT_EQ(read({"", true, ColorWhen::automatic}), "%CLasc\r\n");
  EXPECT_EQ(read({"menu.txt", false, ColorWhen::automatic}), "menu\r\n");
  EXPECT_FALSE(any_channel_open(files_));
}

// A bulletin not yet written is error 53, and the line on standard error names it, the line
// of tallymon.cfg that names it, and what to do; a FILE not there is the file layer's error.
TEST_F(PreviewFile, AMissingBulletinSaysToRunTallymonFirst) {
  write_config();
  const std::optional<RuntimeError> missing = failure({});
  ASSERT_TRUE(missing);
  EXPECT_EQ(missing->number(), 53);
  EXPECT_EQ(error_cause_line("tallymon", *missing),
            "tallymon: out.ans: the bulletin tallymon.cfg line 3 names is not there; run "
            "'tallymon' first to write it");
  const std::optional<RuntimeError> plain = failure({"", true, ColorWhen::automatic});
  ASSERT_TRUE(plain);
  EXPECT_EQ(error_cause_line("tallymon", *plain).substr(0, 19), "tallymon: out.asc: ");

  const std::optional<RuntimeError> file = failure({"nothing.ans", false, ColorWhen::automatic});
  ASSERT_TRUE(file);
  EXPECT_EQ(file->number(), 53);
  EXPECT_EQ(error_cause_line("tallymon", *file).find("run 'tallymon'"), std::string::npos);
}

// What is not a regular file is error 75, through the file layer's own rules.
TEST_F(PreviewFile, ADirectoryIsNotABulletin) {
  testing::make_directory(dir_.file("dir.ans"));
  EXPECT_EQ(testing::error_of([&] {
              testing::ScopedCurrentDir here(dir_.path());
              read_preview_file(files_, {"dir.ans", false, ColorWhen::automatic});
            }),
            75);
}

}  // namespace
}  // namespace tally
