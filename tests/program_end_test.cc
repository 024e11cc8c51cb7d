// The three ends of a program on the console model, with real files: the one-line error report,
// the closing of every channel (failures included), the key prompt and the exit status.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <new>
#include <optional>
#include <regex>
#include <string>
#include <vector>

#include "shared/file_channels.h"
#include "shared/files.h"
#include "shared/program_end.h"
#include "shared/runtime_errors.h"
#include "shared/text_output.h"
#include "support/screen_rows.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using namespace std::chrono_literals;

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

using testing::rows_to_cursor;

const std::vector<std::string> kNoEvents;
const std::vector<std::string> kPromptEvents = {"discard", "key"};

// The exit status of a run of `body`.
int status_of(Program& rt, const std::function<void(Program&)>& body) {
  return exit_status(run_program(rt, body));
}

class ProgramEnding : public ::testing::Test {
 protected:
  // A run of the statistics generator whose operator is at a terminal.
  void prepare(Program& rt, bool stdin_terminal = true, bool stdout_terminal = true) {
    rt.keys = &keys;
    rt.key_prompt_pause = 0ms;
    rt.stdin_is_terminal = stdin_terminal;
    rt.screen_is_drawn = stdout_terminal;
  }
  void open_output(Program& rt, int number, const std::string& name, const std::string& bytes) {
    open_file_channel(rt.files, dir.file(name), number, kNoRecordLength,
                      ChannelMode::sequential_output);
    file_statement(rt.files, number).text(bytes, Ending::line_end);
  }
  // An output whose bytes find the disk full: its one write, at its close (channel 1 is closed
  // first), stores nothing.
  void open_full_output(Program& rt) {
    open_output(rt, 1, "full.ans", "lost");
    fs.short_write(0);
  }

  testing::ScriptedFileSystem fs;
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
    Program rt(row.module, fs);
    prepare(rt, false, false);
    const int status = status_of(rt, [&](Program& r) {
      console_statement(r.console).text(row.before,
                                        row.before_line_end ? Ending::line_end : Ending::none);
      throw RuntimeError(row.number, row.where);
    });
    EXPECT_EQ(rows_to_cursor(rt.console.screen), row.expect_lines);
    EXPECT_EQ(rt.console.screen.column, 0);
    EXPECT_EQ(status, row.number);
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
    Program rt("TALLYMON", fs);
    prepare(rt, row.stdin_terminal, row.stdout_terminal);
    const int status = status_of(rt, [](Program&) {
      throw RuntimeError(error::file_not_found, {0x1A2F, 0x030F});
    });
    const std::vector<std::string> with_prompt = {"", report, "", "Hit any key to return to system",
                                                  ""};
    const std::vector<std::string> without_prompt = {"", report, ""};
    // The key that answers the prompt is not shown.
    EXPECT_EQ(rows_to_cursor(rt.console.screen), row.expect_prompt ? with_prompt : without_prompt);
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
  Program rt("TALLYSET", fs);
  prepare(rt);
  rt.keys = &ended;
  EXPECT_EQ(status_of(rt, [](Program&) { raise_runtime_error(error::input_past_end); }),
            error::input_past_end);
  EXPECT_EQ(ended.asked, 1);
}

// The body's return is the normal end.
TEST_F(ProgramEnding, NormalEndShowsNothingAsksNothingAndClosesFiles) {
  Program rt("TALLYMON", fs);
  prepare(rt);
  const ProgramOutcome outcome = run_program(rt, [&](Program& r) {
    console_statement(r.console).text("Done.", Ending::line_end);
    open_output(r, 1, "bulletin.asc", "last line");
  });
  EXPECT_EQ(outcome.kind, EndKind::normal);
  EXPECT_EQ(exit_status(outcome), 0);
  EXPECT_EQ(outcome.error_cause, "");
  EXPECT_EQ(rows_to_cursor(rt.console.screen), (std::vector<std::string>{"Done.", ""}));
  EXPECT_EQ(keys.events, kNoEvents);
  EXPECT_FALSE(any_channel_open(rt.files));
  EXPECT_EQ(testing::read_file(dir.file("bulletin.asc")), "last line\r\n");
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
    Program rt("TALLYSET", fs);
    prepare(rt, row.terminals, row.terminals);
    const int status = status_of(rt, [&](Program& r) {
      console_write(r.console, typed);
      break_end(r.console, *r.keys);
    });
    EXPECT_EQ(rows_to_cursor(rt.console.screen), row.expect_lines);
    EXPECT_EQ(keys.events, row.expect_events);
    EXPECT_EQ(status, kBreakExitStatus);
  }
}

// The error end gives up an output file still open (its target keeps its old bytes), and does so
// before the key prompt waits.
TEST_F(ProgramEnding, FilesAreClosedBeforeThePromptWaits) {
  testing::write_file(dir.file("bulletin.ans"), "old bulletin");
  Program rt("TALLYMON", fs);
  prepare(rt);
  std::string on_disk = "<not asked>";
  bool open_while_waiting = true;
  keys.on_key = [&] {
    on_disk = testing::read_file(dir.file("bulletin.ans"));
    open_while_waiting = any_channel_open(rt.files);
  };
  // The error comes from somewhere other than the open channel.
  const int status = status_of(rt, [&](Program& r) {
    open_output(r, 1, "bulletin.ans", "written so far");
    set_console_color(r.console, 99);
  });
  EXPECT_EQ(status, error::illegal_function_call);
  EXPECT_EQ(on_disk, "old bulletin");
  EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"bulletin.ans"});
  EXPECT_FALSE(open_while_waiting);
}

TEST_F(ProgramEnding, CloseFailureIsReportedAndTheOtherChannelsStillClose) {
  struct Row {
    const char* what;
    int raised;  // 0: the normal end
    std::vector<std::string> expect_messages;
    int expect_status;  // the latest error decides
    const char* expect_good;
  };
  // After another error nothing is committed, so nothing more can fail.
  const Row rows[] = {
      {"at the normal end", 0, {"Disk full"}, error::disk_full, "kept\r\n"},
      {"after another error",
       error::file_not_found,
       {"File not found"},
       error::file_not_found,
       "<missing>"},
  };
  const std::regex report("(.+) in module TALLYMON at address [0-9A-F]{4}:[0-9A-F]{4}");
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    keys.events.clear();
    ::unlink(dir.file("good.asc").c_str());
    Program rt("TALLYMON", fs);
    prepare(rt);
    const int status = status_of(rt, [&](Program& r) {
      open_full_output(r);
      open_output(r, 2, "good.asc", "kept");
      if (row.raised != 0) raise_runtime_error(row.raised);
    });
    std::vector<std::string> messages;
    for (const std::string& line : rows_to_cursor(rt.console.screen)) {
      std::smatch match;
      if (std::regex_match(line, match, report)) messages.push_back(match[1]);
    }
    EXPECT_EQ(messages, row.expect_messages);
    EXPECT_EQ(status, row.expect_status);
    EXPECT_EQ(keys.events, kPromptEvents);
    EXPECT_FALSE(any_channel_open(rt.files));
    EXPECT_EQ(testing::read_file(dir.file("good.asc")), row.expect_good);
  }
}

// The line for standard error comes back in the outcome, from the error that decided the end:
// the one raised in the body, or a failed close after it.
TEST_F(ProgramEnding, OutcomeCarriesTheLineOfTheDecidingError) {
  struct Row {
    const char* what;
    std::function<void(Program&)> body;
    int expect_status;
    const char* expect_name;  // of the file the line names, in the system's form of its path
  };
  const std::vector<Row> rows = {
      {"an open that fails in the body",
       [&](Program& r) {
         open_file_channel(r.files, dir.file("missing.dat"), 2, kNoRecordLength,
                           ChannelMode::sequential_input);
       },
       error::file_not_found, "missing.dat"},
      {"a close that fails at the normal end", [&](Program& r) { open_full_output(r); },
       error::disk_full, "full.ans"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    Program rt("TALLYMON", fs);
    prepare(rt, false, false);
    const ProgramOutcome outcome = run_program(rt, row.body);
    EXPECT_EQ(outcome.kind, EndKind::error);
    EXPECT_EQ(exit_status(outcome), row.expect_status);
    EXPECT_EQ(outcome.error_cause.rfind("tallymon: ", 0), 0u) << outcome.error_cause;
    EXPECT_NE(outcome.error_cause.find(row.expect_name), std::string::npos) << outcome.error_cause;
  }
}

// An output file still open at the end is committed by the normal end only: the error end, an
// exhausted memory and the break end leave its target as it was.
TEST_F(ProgramEnding, OnlyTheNormalEndCommitsAnOpenOutputFile) {
  struct Row {
    const char* what;
    std::function<void(Program&)> end;
    int expect_status;
    const char* expect_report;  // the start of the report line; empty for none
    const char* expect_file;
  };
  const std::vector<Row> rows = {
      {"normal end", [](Program&) {}, 0, "", "new\r\n"},
      {"run-time error", [](Program&) { raise_runtime_error(error::overflow); }, error::overflow,
       "Overflow in module TALLYSET at address ", "old"},
      {"memory exhausted", [](Program&) { throw std::bad_alloc(); }, error::out_of_memory,
       "Out of memory in module TALLYSET at address ", "old"},
      {"break end", [](Program& r) { break_end(r.console, *r.keys); }, kBreakExitStatus, "", "old"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    testing::write_file(dir.file("tallymon.cfg"), "old");
    Program rt("TALLYSET", fs);
    prepare(rt, false, false);
    const int status = status_of(rt, [&](Program& r) {
      open_output(r, 1, "tallymon.cfg", "new");
      row.end(r);
    });
    EXPECT_EQ(status, row.expect_status);
    const std::string report = row.expect_report;
    bool reported = false;
    for (const std::string& line : rows_to_cursor(rt.console.screen))
      reported = reported || (!report.empty() && line.rfind(report, 0) == 0);
    EXPECT_EQ(reported, !report.empty());
    EXPECT_EQ(testing::read_file(dir.file("tallymon.cfg")), row.expect_file);
    EXPECT_EQ(testing::list_names(dir.path()), std::vector<std::string>{"tallymon.cfg"});
  }
}

}  // namespace
}  // namespace tally
