// The three ends of a program on the console model, with real files: the one-line error report,
// the closing of every channel (failures included), the key prompt and the exit status.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "shared/file_channels.h"
#include "shared/file_system.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "shared/text_output.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

// The real file system, except that every write to a file whose name holds "full" stores
// nothing, as on a full disk.
class FullDiskFileSystem : public FileSystem {
 public:
  int open_existing(const std::string& path, FileAccess access) override {
    return note(path, real().open_existing(path, access));
  }
  int create_new(const std::string& path, FileAccess access, unsigned permissions) override {
    return note(path, real().create_new(path, access, permissions));
  }
  long read(int handle, void* data, std::size_t size) override {
    return real().read(handle, data, size);
  }
  long read_at(int handle, void* data, std::size_t size, std::int64_t offset) override {
    return real().read_at(handle, data, size, offset);
  }
  long write(int handle, const void* data, std::size_t size) override {
    for (int full : full_handles_) {
      if (full == handle) return 0;
    }
    return real().write(handle, data, size);
  }
  int set_permissions(int handle, unsigned permissions) override {
    return real().set_permissions(handle, permissions);
  }
  int sync(int handle) override { return real().sync(handle); }
  int close(int handle) override {
    std::erase(full_handles_, handle);
    return real().close(handle);
  }
  int rename(const std::string& from, const std::string& to) override {
    return real().rename(from, to);
  }
  int remove(const std::string& path) override { return real().remove(path); }
  int status(const std::string& path, FileStatus& out) override { return real().status(path, out); }
  int read_link(const std::string& path, std::string& out) override {
    return real().read_link(path, out);
  }
  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    return real().list_directory(path, names);
  }
  int current_directory(std::string& out) override { return real().current_directory(out); }
  bool has_drive_letters() override { return real().has_drive_letters(); }
  bool drive_exists(char drive) override { return real().drive_exists(drive); }
  int drive_directory(char drive, std::string& out) override {
    return real().drive_directory(drive, out);
  }

 private:
  static FileSystem& real() { return native_file_system(); }
  int note(const std::string& path, int handle) {
    if (handle >= 0 && path.find("full") != std::string::npos) full_handles_.push_back(handle);
    return handle;
  }
  std::vector<int> full_handles_;
};

// Keys on demand; records what the program end asked of it, and what was on disk at the moment
// the key was awaited.
class ScriptedKeys : public KeySource {
 public:
  std::optional<Key> next_key() override {
    events.push_back("key");
    if (on_key) on_key();
    return byte_key('x');
  }
  void discard_pending() override { events.push_back("discard"); }
  std::vector<std::string> events;
  std::function<void()> on_key;
};

// The rows above the cursor and the cursor's own row, without trailing blanks.
std::vector<std::string> screen_lines(const Screen& screen) {
  std::vector<std::string> lines;
  for (int row = 0; row <= screen.row; ++row) {
    std::string text = row_text(screen, row);
    text.erase(text.find_last_not_of(' ') + 1);
    lines.push_back(text);
  }
  return lines;
}

const std::vector<std::string> kNoEvents;
const std::vector<std::string> kPromptEvents = {"discard", "key"};

class ProgramEnding : public ::testing::Test {
 protected:
  // A run of the statistics generator whose operator is at a terminal.
  void prepare(Runtime& rt, bool stdin_terminal = true, bool stdout_terminal = true) {
    rt.keys = &keys;
    rt.key_prompt_pause = 0ms;
    rt.stdin_is_terminal = stdin_terminal;
    rt.stdout_is_terminal = stdout_terminal;
  }
  void open_output(Runtime& rt, int number, const std::string& name, const std::string& bytes) {
    open_file_channel(rt.files, dir.file(name), number, kNoRecordLength,
                      ChannelMode::sequential_output);
    select_file_channel(rt.output, number);
    write_text_item(rt.output, bytes, Ending::line_end);
  }

  FullDiskFileSystem fs;
  ScriptedKeys keys;
  testing::TempDir dir;
};

TEST_F(ProgramEnding, ErrorReportIsOneLineOfItsOwn) {
  struct Row {
    const char* what;
    const char* module;
    std::string before;  // console text written before the error
    bool before_line_end;
    int number;
    ErrorLocation where;
    std::vector<std::string> expect_lines;
  };
  const Row rows[] = {
      {"after a complete line an empty line comes first",
       "TALLYMON",
       "Reading config file....",
       true,
       error::file_not_found,
       {0x1A2F, 0x030F},
       {"Reading config file....", "", "File not found in module TALLYMON at address 1A2F:030F",
        ""}},
      {"in the middle of a line the line end only ends that line",
       "TALLYSET",
       "Hang on",
       false,
       error::disk_full,
       {0x0001, 0x00FF},
       {"Hang on", "Disk full in module TALLYSET at address 0001:00FF", ""}},
      {"a number without a message",
       "TALLYMON",
       "",
       false,
       200,
       {0xABCD, 0x0000},
       {"", "Unprintable error in module TALLYMON at address ABCD:0000", ""}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    keys.events.clear();
    Runtime rt(row.module, fs);
    prepare(rt, false, false);
    const int status = run_program(rt, [&](Runtime& r) {
      write_text_item(r.output, row.before, row.before_line_end ? Ending::line_end : Ending::none);
      raise_runtime_error_at(row.number, row.where);
    });
    EXPECT_EQ(screen_lines(rt.console.screen), row.expect_lines);
    EXPECT_EQ(rt.console.screen.column, 0);
    EXPECT_EQ(status, row.number);
    EXPECT_EQ(rt.last_error, row.number);
    EXPECT_EQ(keys.events, kNoEvents);
  }
}

TEST_F(ProgramEnding, KeyPromptOnlyWhenBothEndsAreTerminals) {
  struct Row {
    const char* what;
    bool stdin_terminal;
    bool stdout_terminal;
    bool expect_prompt;
  };
  const Row rows[] = {
      {"both terminals", true, true, true},
      {"standard output redirected", true, false, false},
      {"standard input redirected", false, true, false},
      {"both redirected", false, false, false},
  };
  const std::string report = "File not found in module TALLYMON at address 1A2F:030F";
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    keys.events.clear();
    Runtime rt("TALLYMON", fs);
    prepare(rt, row.stdin_terminal, row.stdout_terminal);
    const int status = run_program(rt, [](Runtime&) {
      raise_runtime_error_at(error::file_not_found, {0x1A2F, 0x030F});
    });
    const std::vector<std::string> with_prompt = {"", report, "", "Hit any key to return to system",
                                                  ""};
    const std::vector<std::string> without_prompt = {"", report, ""};
    // The key that answers the prompt is not shown.
    EXPECT_EQ(screen_lines(rt.console.screen), row.expect_prompt ? with_prompt : without_prompt);
    EXPECT_EQ(keys.events, row.expect_prompt ? kPromptEvents : kNoEvents);
    EXPECT_EQ(status, error::file_not_found);
  }
}

TEST_F(ProgramEnding, EndedInputAnswersThePrompt) {
  class EndedInput : public KeySource {
   public:
    std::optional<Key> next_key() override {
      ++asked;
      return std::nullopt;
    }
    void discard_pending() override {}
    int asked = 0;
  } ended;
  Runtime rt("TALLYSET", fs);
  prepare(rt);
  rt.keys = &ended;
  EXPECT_EQ(run_program(rt, [](Runtime&) { raise_runtime_error(error::input_past_end); }),
            error::input_past_end);
  EXPECT_EQ(ended.asked, 1);
}

TEST_F(ProgramEnding, NormalEndShowsNothingAsksNothingAndClosesFiles) {
  struct Row {
    const char* what;
    bool call_end_program;
  };
  const Row rows[] = {{"end_program", true}, {"the body returns", false}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    keys.events.clear();
    Runtime rt("TALLYMON", fs);
    prepare(rt);
    const int status = run_program(rt, [&](Runtime& r) {
      write_text_item(r.output, "Done.", Ending::line_end);
      open_output(r, 1, "bulletin.asc", "last line");
      if (row.call_end_program) end_program(r);
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(screen_lines(rt.console.screen), (std::vector<std::string>{"Done.", ""}));
    EXPECT_EQ(keys.events, kNoEvents);
    EXPECT_FALSE(any_channel_open(rt.files));
    EXPECT_EQ(testing::read_file(dir.file("bulletin.asc")), "last line\r\n");
  }
}

TEST_F(ProgramEnding, BreakEndWritesBreakAtTheCursor) {
  struct Row {
    const char* what;
    bool terminals;
    std::vector<std::string> expect_lines;
    std::vector<std::string> expect_events;
  };
  const std::string typed = "Enter Your BBS Name : My B";
  const Row rows[] = {
      {"at a terminal the prompt follows on a line of its own",
       true,
       {typed + "*Break*", "Hit any key to return to system", ""},
       {"discard", "discard", "key"}},
      {"redirected: nothing after it, not even a line end",
       false,
       {typed + "*Break*"},
       {"discard"}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    keys.events.clear();
    Runtime rt("TALLYSET", fs);
    prepare(rt, row.terminals, row.terminals);
    const int status = run_program(rt, [&](Runtime& r) {
      console_write(r.console, typed);
      break_end(r);
    });
    EXPECT_EQ(screen_lines(rt.console.screen), row.expect_lines);
    EXPECT_EQ(keys.events, row.expect_events);
    EXPECT_EQ(status, kBreakExitStatus);
    EXPECT_EQ(rt.last_error, kBreakMarker);
  }
}

TEST_F(ProgramEnding, FilesAreOnDiskBeforeThePromptWaits) {
  Runtime rt("TALLYMON", fs);
  prepare(rt);
  std::string on_disk = "<not asked>";
  bool open_while_waiting = true;
  keys.on_key = [&] {
    on_disk = testing::read_file(dir.file("bulletin.ans"));
    open_while_waiting = any_channel_open(rt.files);
  };
  // The error comes from somewhere other than the open channel.
  const int status = run_program(rt, [&](Runtime& r) {
    open_output(r, 1, "bulletin.ans", "written so far");
    set_console_color(r.output, 99);
  });
  EXPECT_EQ(status, error::illegal_function_call);
  EXPECT_EQ(on_disk, "written so far\r\n");
  EXPECT_FALSE(open_while_waiting);
}

TEST_F(ProgramEnding, CloseFailureIsReportedAndTheOtherChannelsStillClose) {
  struct Row {
    const char* what;
    int raised;  // 0: the normal end
    std::vector<std::string> expect_messages;
  };
  const Row rows[] = {
      {"at the normal end", 0, {"Disk full"}},
      {"after another error", error::file_not_found, {"File not found", "Disk full"}},
  };
  const std::regex report("(.+) in module TALLYMON at address [0-9A-F]{4}:[0-9A-F]{4}");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    keys.events.clear();
    Runtime rt("TALLYMON", fs);
    prepare(rt);
    const int status = run_program(rt, [&](Runtime& r) {
      open_output(r, 1, "full.ans", "lost");
      open_output(r, 2, "good.asc", "kept");
      if (row.raised != 0) raise_runtime_error(row.raised);
      end_program(r);
    });
    std::vector<std::string> messages;
    for (const std::string& line : screen_lines(rt.console.screen)) {
      std::smatch match;
      if (std::regex_match(line, match, report)) messages.push_back(match[1]);
    }
    EXPECT_EQ(messages, row.expect_messages);
    EXPECT_EQ(status, error::disk_full);  // the latest error decides
    EXPECT_EQ(keys.events, kPromptEvents);
    EXPECT_FALSE(any_channel_open(rt.files));
    EXPECT_EQ(testing::read_file(dir.file("good.asc")), "kept\r\n");
  }
}

}  // namespace
}  // namespace tally
