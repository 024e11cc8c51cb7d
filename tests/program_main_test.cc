// The run policy of run_main on a platform that only records what it is asked: when the terminal
// is entered and given back, what reaches standard output and standard error, and in which
// order, and the exit status.

#include "shared/program_main.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "shared/file_channels.h"
#include "shared/platform.h"
#include "shared/runtime_errors.h"
#include "shared/text_output.h"
#include "tests/support/scripted_file_system.h"
#include "tests/support/temp_dir.h"

namespace tally {
namespace {

using Log = std::vector<std::string>;

using Failure = TerminalGuard::Failure;

class RecordingGuard final : public TerminalGuard {
 public:
  RecordingGuard(Log& log, Failure entering, Failure restoring)
      : log_(log), entering_(entering), restoring_(restoring) {}
  void enter(const TerminalModes& modes) override {
    log_.push_back(std::string("enter") + (modes.input ? " input" : "") +
                   (modes.output ? " output" : "") + (modes.break_key_is_input ? " break" : ""));
    pending_ = entering_;
  }
  void restore() override {
    log_.push_back("restore");
    if (pending_.step == Failure::Step::none) pending_ = restoring_;
  }
  Failure take_failure() override { return std::exchange(pending_, Failure{}); }
  void note_row_below(int, int) override {}
  Events take_events() override { return {}; }
  int wake_handle() const override { return -1; }

 private:
  Log& log_;
  Failure entering_;
  Failure restoring_;
  Failure pending_;
};

class NoKeys final : public KeySource {
 public:
  std::optional<Key> next_key() override { return std::nullopt; }
  void discard_pending() override {}
};

class DrawnScreen final : public ConsolePresenter {
 public:
  explicit DrawnScreen(Log& log) : log_(log) {}
  void row_departed(std::string_view) override {}
  void present(const Screen&, const ConsoleUpdate&) override {}
  void finish(const Screen&, const ConsoleUpdate&) override { log_.push_back("screen finished"); }

 private:
  Log& log_;
};

struct FakeFacts {
  const char* drive_map = nullptr;
  bool input_is_terminal = false;
  OutputScreen screen{};
  int output_errno = 0;  // what every write of standard output fails with
  Failure entering{};    // what the guard's enter fails with
  Failure restoring{};   // what its restore fails with
  Files* files = &testing::real_files();
};

class FakePlatform final : public Platform {
 public:
  explicit FakePlatform(FakeFacts facts) : facts_(std::move(facts)) {}
  const char* drive_map_text() override { return facts_.drive_map; }
  Files& files() override {
    log.push_back("files");
    return *facts_.files;
  }
  bool input_is_terminal() override { return facts_.input_is_terminal; }
  OutputScreen output_screen() override { return facts_.screen; }
  void prepare_process() override { log.push_back("prepare"); }
  TerminalGuard& terminal() override { return guard_; }
  std::unique_ptr<ConsolePresenter> screen_presenter(const std::string& program) override {
    log.push_back("screen for '" + program + "'");
    return std::make_unique<DrawnScreen>(log);
  }
  std::unique_ptr<KeySource> key_source(bool input_is_terminal) override {
    log.push_back(input_is_terminal ? "typed keys" : "stdin keys");
    return std::make_unique<NoKeys>();
  }
  int write_output(std::string_view bytes) override {
    log.push_back("stdout: " + std::string(bytes));
    return facts_.output_errno;
  }
  void write_error(std::string_view bytes) override {
    log.push_back("stderr: " + std::string(bytes));
  }

  Log log;

 private:
  FakeFacts facts_;
  RecordingGuard guard_{log, facts_.entering, facts_.restoring};
};

void say_done(Program& program) {
  console_statement(program.console).text("Done.", Ending::line_end);
}

// A program that writes its own text, as the check does, with the status of its findings.
void tell_findings(Program& program) {
  program.standard_output("tallymon.cfg:2: no such directory\n");
  program.exit_status = 1;
}

void fail_for_reason(Program& program) {
  say_done(program);
  ErrorCause cause;
  cause.reason = "no such board";
  throw RuntimeError(error::file_not_found, ErrorLocation{0x1A2F, 0x030F}, cause);
}

const OutputScreen kTerminal{true, "", true};
const OutputScreen kTooSmall{true, "needs a terminal of at least 80 x 24; this one is 60 x 20",
                             true};

TEST(RunMain, PolicyOverThePlatform) {
  const std::string no_space =
      "stderr: tallymon: standard output: " + std::string(std::strerror(ENOSPC)) + "\n";
  struct Case {
    const char* name;
    FakeFacts facts;
    MainOptions options;
    void (*body)(Program&);
    int status;
    Log log;
  };
  const Case cases[] = {
      {"a transcript, the input left alone",
       {},
       {},
       say_done,
       0,
       {"files", "prepare", "enter", "stdin keys", "stdout: Done.\n", "restore"}},
      {"a failed transcript write turns a normal end into 61, told after the restore",
       {.output_errno = ENOSPC},
       {},
       say_done,
       61,
       {"files", "prepare", "enter", "stdin keys", "stdout: Done.\n", "restore", no_space}},
      {"after an error end the error's number stays, its cause line after the restore",
       {.output_errno = ENOSPC},
       {},
       fail_for_reason,
       53,
       {"files", "prepare", "enter", "stdin keys", "stdout: Done.\n",
        "stderr: File not found in module TALLYMON at address 1A2F:030F\n", "restore",
        "stderr: tallymon: File not found: no such board\n", no_space}},
      {"a redirected run at a terminal leaves the input alone",
       {.input_is_terminal = true},
       {},
       say_done,
       0,
       {"files", "prepare", "enter", "typed keys", "stdout: Done.\n", "restore"}},
      {"a drawn screen: raw input, the presenter without the size message's name",
       {.input_is_terminal = true, .screen = kTerminal},
       {},
       say_done,
       0,
       {"files", "prepare", "enter input output", "screen for ''", "typed keys", "screen finished",
        "restore"}},
      {"a dialog: raw input with the break key, its name for the size message",
       {.input_is_terminal = true, .screen = kTerminal},
       {.break_key_is_input = true, .needs_screen = true},
       say_done,
       0,
       {"files", "prepare", "enter input output break", "screen for 'tallymon'", "typed keys",
        "screen finished", "restore"}},
      {"a program's own text at a terminal: no screen, the terminal's modes kept, its status",
       {.input_is_terminal = true, .screen = kTerminal},
       {.writes_text = true},
       tell_findings,
       1,
       {"files", "prepare", "enter", "typed keys", "stdout: tallymon.cfg:2: no such directory\n",
        "restore"}},
      {"a failed write of a program's own text decides its status, told after the restore",
       {.output_errno = ENOSPC},
       {.writes_text = true},
       tell_findings,
       61,
       {"files", "prepare", "enter", "stdin keys", "stdout: tallymon.cfg:2: no such directory\n",
        "restore", no_space}},
      {"a program that writes its own text ends in error with the cause line alone",
       {},
       {.writes_text = true},
       fail_for_reason,
       53,
       {"files", "prepare", "enter", "stdin keys", "stdout: Done.\n", "restore",
        "stderr: tallymon: File not found: no such board\n"}},
      {"a program that does not need the screen goes on at a small terminal as a transcript",
       {.screen = kTooSmall},
       {},
       say_done,
       0,
       {"files", "prepare", "enter", "stdin keys", "stdout: Done.\n", "restore"}},
      {"a program that needs the screen, at a small terminal: 2 and nothing else",
       {.input_is_terminal = true, .screen = kTooSmall},
       {.needs_screen = true},
       say_done,
       2,
       {"files", "stderr: tallymon: needs a terminal of at least 80 x 24; this one is 60 x 20\n"}},
      {"a malformed drive map: 2 before anything is touched",
       {.drive_map = "C/home", .input_is_terminal = true, .screen = kTerminal},
       {},
       say_done,
       2,
       {"stderr: tallymon: TALLY_DRIVES: entry \"C/home\" is not a drive letter, \"=\" and a "
        "directory\n"}},
  };
  for (const Case& c : cases) {
    FakePlatform platform(c.facts);
    EXPECT_EQ(run_main(platform, "TALLYMON", c.options, c.body), c.status) << c.name;
    EXPECT_EQ(platform.log, c.log) << c.name;
  }
}

// A terminal whose settings cannot be read or changed is no place for the dialog: before
// anything is drawn or run, the line names standard input, the call and its cause, and the status
// is the error of a failing device. One whose settings cannot be given back says so after the
// run's own lines, with the way to reset them; a run that was fine then does not end in 0.
TEST(RunMain, TerminalSettingsThatFail) {
  const std::string io_error = std::strerror(EIO);
  const Failure read_failed{Failure::Step::reading, "tcgetattr", EIO};
  const Failure change_failed{Failure::Step::changing, "tcsetattr", ENXIO};
  const Failure give_back_failed{Failure::Step::giving_back, "tcsetattr", EIO};
  const FakeFacts dialog_terminal{.input_is_terminal = true, .screen = kTerminal};
  const MainOptions dialog{.break_key_is_input = true, .needs_screen = true};
  struct Case {
    const char* name;
    FakeFacts facts;
    void (*body)(Program&);
    int status;
    Log log;
  };
  FakeFacts unreadable = dialog_terminal;
  unreadable.entering = read_failed;
  FakeFacts unchangeable = dialog_terminal;
  unchangeable.entering = change_failed;
  FakeFacts kept = dialog_terminal;
  kept.restoring = give_back_failed;
  FakeFacts kept_redirected{.restoring = give_back_failed};
  const Case cases[] = {
      {"settings that cannot be read: 57 (Device I/O error), nothing drawn or run",
       unreadable,
       say_done,
       57,
       {"files", "prepare", "enter input output break",
        "stderr: tallymon: standard input: the terminal's settings cannot be read (tcgetattr: " +
            io_error + ")\n"}},
      {"settings that cannot be changed: the errno's device error (68 for ENXIO)",
       unchangeable,
       say_done,
       68,
       {"files", "prepare", "enter input output break",
        "stderr: tallymon: standard input: the terminal's settings cannot be changed (tcsetattr: " +
            std::string(std::strerror(ENXIO)) + ")\n"}},
      {"settings not given back after a fine run: 57, the line after the restore",
       kept,
       say_done,
       57,
       {"files", "prepare", "enter input output break", "screen for 'tallymon'", "typed keys",
        "screen finished", "restore",
        "stderr: tallymon: standard input: the terminal's settings cannot be given back "
        "(tcsetattr: " +
            io_error + "); `stty sane` resets them\n"}},
      {"settings not given back after an error end: the error's number stays, its line first",
       kept_redirected,
       fail_for_reason,
       53,
       {"files", "prepare", "enter", "stdin keys", "stdout: Done.\n",
        "stderr: File not found in module TALLYMON at address 1A2F:030F\n", "restore",
        "stderr: tallymon: File not found: no such board\n",
        "stderr: tallymon: standard input: the terminal's settings cannot be given back "
        "(tcsetattr: " +
            io_error + "); `stty sane` resets them\n"}},
  };
  for (const Case& c : cases) {
    FakePlatform platform(c.facts);
    const MainOptions options = c.facts.screen.is_terminal ? dialog : MainOptions{};
    EXPECT_EQ(run_main(platform, "TALLYMON", options, c.body), c.status) << c.name;
    EXPECT_EQ(platform.log, c.log) << c.name;
  }
}

TEST(RunMain, FilesAreThePlatforms) {
  testing::TempDir dir;
  testing::write_file(dir.file("USERS.DAT"), "x");
  testing::ScriptedFileSystem scripted;
  scripted.fail(testing::FsCall::open_input, EACCES);
  FakePlatform platform(FakeFacts{.files = &scripted.files()});
  const std::string path = dir.file("USERS.DAT");
  // The one open is the platform's, and its failure is the run's: Path/File access error.
  EXPECT_EQ(run_main(platform, "TALLYMON", {},
                     [&](Program& program) {
                       open_file_channel(program.files, path, 1, kNoRecordLength,
                                         ChannelMode::sequential_input);
                     }),
            75);
  EXPECT_EQ(scripted.count(testing::FsCall::open_input), 1);
}

TEST(CommandLineAnswer, WrittenThroughThePlatform) {
  FakePlatform platform({});
  EXPECT_EQ(write_command_line_answer(platform, {"tallymon 1.0.0\n", "", 0}), 0);
  EXPECT_EQ(write_command_line_answer(platform, {"", "tallymon: unknown argument 'x'\n", 2}), 2);
  EXPECT_EQ(platform.log,
            (Log{"stdout: tallymon 1.0.0\n", "stderr: tallymon: unknown argument 'x'\n"}));
}

}  // namespace
}  // namespace tally
