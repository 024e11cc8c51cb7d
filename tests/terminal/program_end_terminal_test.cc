// The program end under a real pseudo-terminal: the error report and the key prompt as a person
// sees them, the keys it takes, the exit status, and the terminal left as it was found; and the
// same ends with standard input or output redirected.

#include <signal.h>

#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

const std::string kProgram = std::string(TEST_PROGRAMS_DIR) + "/raise_error_program";
const std::string kPrompt = "Hit any key to return to system";

// "<message> in module RAISEERR at address SSSS:OOOO", the location in upper-case hexadecimal.
bool is_report(const std::string& line, const std::string& message) {
  return std::regex_match(line, std::regex(message + " in module RAISEERR at address "
                                                     "[0-9A-F]{4}:[0-9A-F]{4}"));
}

class ProgramEnd : public ::testing::Test {
 protected:
  std::unique_ptr<PtySession> start(std::vector<std::string> args, PtyOptions options = {}) {
    options.program = kProgram;
    options.args = std::move(args);
    options.working_directory = dir.path();
    return std::make_unique<PtySession>(options);
  }
  std::string key_log() const { return read_file(dir.file("keys.log")); }
  bool logged(const std::string& entry) const { return key_log().find(entry) != std::string::npos; }

  // The terminal as it was before the program: colours, line wrap, cursor and input mode.
  static void expect_terminal_restored(const PtySession& s) {
    EXPECT_TRUE(s.autowrap());
    EXPECT_TRUE(s.screen().cursor_visible());
    EXPECT_TRUE(s.screen().pen_is_default());
    EXPECT_FALSE(s.screen().alternate_screen_used());
    const std::string& out = s.output();
    EXPECT_NE(out.rfind("\x1b[0 q"), std::string::npos);
    EXPECT_GT(out.rfind("\x1b[0 q"), out.rfind("\x1b[3 q"));
    const TerminalSettings settings = s.terminal_settings();
    EXPECT_TRUE(settings.echo);
    EXPECT_TRUE(settings.canonical);
    EXPECT_TRUE(settings.signals);
  }

  TempDir dir;
};

struct ErrorRow {
  const char* what;
  int number;
  const char* message;
};

TEST_F(ProgramEnd, ReportThenKeyPromptThenErrorNumberAsStatus) {
  const ErrorRow rows[] = {
      {"missing file", 53, "File not found"},
      {"full disk", 61, "Disk full"},
      {"input ended", 62, "Input past end of file"},
      {"number without a message", 200, "Unprintable error"},
  };
  for (const ErrorRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::remove(dir.file("keys.log").c_str());
    auto s = start({std::to_string(row.number), "--record-keys"});
    ASSERT_TRUE(s->wait_for_text(kPrompt));
    EXPECT_EQ(s->row_text(0), "Working...");
    EXPECT_EQ(s->row_text(1), "");  // the report's own line end after a complete line
    EXPECT_TRUE(is_report(s->row_text(2), row.message)) << s->row_text(2);
    EXPECT_EQ(s->row_text(3), "");
    EXPECT_EQ(s->row_text(4), kPrompt);
    EXPECT_EQ(s->cursor(), (CursorPosition{4, 31}));
    // The report and the prompt take the current colours: yellow on black.
    for (int row_number : {2, 4}) {
      EXPECT_EQ(s->cell(row_number, 0).foreground, 14);
      EXPECT_EQ(s->cell(row_number, 0).background, 0);
    }
    // Still waiting for its key: it has not ended while the keys were being dropped.
    ASSERT_TRUE(s->wait_until([&] { return logged("discard"); }));
    EXPECT_FALSE(s->wait_exit(std::chrono::milliseconds(0)));
    s->send("y");
    const auto status = s->wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, exited_with(row.number)) << describe(*status);
    EXPECT_EQ(key_log(), "discard\nkey 0 121\n");
    // The key is not shown; below the key prompt, once the terminal is given back, the error's
    // line on standard error, then the shell's prompt.
    EXPECT_EQ(s->row_text(4), kPrompt);
    EXPECT_EQ(s->row_text(5), std::string("raiseerr: ") + row.message);
    EXPECT_EQ(s->cursor(), (CursorPosition{6, 0}));
    expect_terminal_restored(*s);
  }
}

struct TypedAheadRow {
  const char* what;
  const char* key;
  bool break_key;
};

// A key pressed while the program was running does not answer the prompt; Ctrl-C is such a key
// when the program takes it as input.
TEST_F(ProgramEnd, KeysTypedBeforeThePromptAreDropped) {
  const TypedAheadRow rows[] = {
      {"a letter", "x", false},
      {"Ctrl-C taken as a key", "\x03", true},
  };
  for (const TypedAheadRow& row : rows) {
    SCOPED_TRACE(row.what);
    std::remove(dir.file("go").c_str());
    std::remove(dir.file("keys.log").c_str());
    std::vector<std::string> args = {"53", "--wait-go", "--record-keys"};
    if (row.break_key) args.push_back("--break-key");
    auto s = start(args);
    ASSERT_TRUE(s->wait_for_text("Working..."));
    // Raw input while it runs: no echo, no line editing, Ctrl-C a signal only when asked.
    const TerminalSettings running = s->terminal_settings();
    EXPECT_FALSE(running.echo);
    EXPECT_FALSE(running.canonical);
    EXPECT_EQ(running.signals, !row.break_key);
    EXPECT_FALSE(s->autowrap());  // the terminal's own wrap is off while the program runs
    s->send(row.key);
    ASSERT_TRUE(s->wait_until([&] { return s->input_waiting() == 1; }));
    write_file(dir.file("go"), "");
    ASSERT_TRUE(s->wait_for_text(kPrompt));
    ASSERT_TRUE(s->wait_until([&] { return logged("discard"); }));
    EXPECT_EQ(s->input_waiting(), 0);
    s->send("y");
    const auto status = s->wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, exited_with(53)) << describe(*status);
    EXPECT_EQ(key_log(), "discard\nkey 0 121\n");
    expect_terminal_restored(*s);
  }
}

TEST_F(ProgramEnd, NormalEndAsksNothingAndGivesZero) {
  auto s = start({"end"});
  const auto status = s->wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, exited_with(0)) << describe(*status);
  EXPECT_EQ(s->screen().text().find(kPrompt), std::string::npos);
  EXPECT_EQ(s->row_text(0), "Working...");
  EXPECT_EQ(s->row_text(1), "");
  EXPECT_EQ(s->cursor(), (CursorPosition{1, 0}));
  expect_terminal_restored(*s);
}

TEST_F(ProgramEnd, BreakEndOnTheLineOfTheAnswer) {
  auto s = start({"break", "--break-key", "--record-keys"});
  ASSERT_TRUE(s->wait_for_text(kPrompt));
  EXPECT_EQ(s->row_text(1), "Your answer : My B*Break*");
  EXPECT_EQ(s->row_text(2), kPrompt);
  // Typed keys are dropped by the break and again by the prompt.
  ASSERT_TRUE(s->wait_until([&] { return key_log() == "discard\ndiscard\n"; }));
  s->send("q");
  const auto status = s->wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, exited_with(130)) << describe(*status);
  EXPECT_EQ(key_log(), "discard\ndiscard\nkey 0 113\n");
  expect_terminal_restored(*s);
}

// Ended from outside while it waits for its key, the program still gives the terminal back.
TEST_F(ProgramEnd, SignalDuringTheKeyPromptRestoresTheTerminal) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGQUIT, SIGINT}) {
    SCOPED_TRACE(signal_number);
    std::remove(dir.file("keys.log").c_str());
    auto s = start({"53", "--record-keys", "--break-key"});
    ASSERT_TRUE(s->wait_for_text(kPrompt));
    ASSERT_TRUE(s->wait_until([&] { return logged("discard"); }));
    s->signal(signal_number);
    const auto status = s->wait_exit();
    ASSERT_TRUE(status);
    EXPECT_EQ(*status, killed_by(signal_number)) << describe(*status);
    EXPECT_EQ(s->row_text(4), kPrompt);  // the text stays
    EXPECT_EQ(s->cursor().column, 0);
    expect_terminal_restored(*s);
  }
}

// Without --break-key Ctrl-C is the terminal's interrupt, as for the statistics generator.
TEST_F(ProgramEnd, InterruptKeyEndsTheProgramAndRestoresTheTerminal) {
  auto s = start({"53", "--wait-go"});
  ASSERT_TRUE(s->wait_for_text("Working..."));
  s->send("\x03");
  const auto status = s->wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, killed_by(SIGINT)) << describe(*status);
  expect_terminal_restored(*s);
}

struct RedirectedRow {
  const char* what;
  const char* action;
  std::string transcript;
  const char* report;  // the message of the report on standard error; null: none
  int status;
};

// Standard output to a pipe: a plain transcript of the progress lines, no escape sequences, no
// key asked for; the report and the error's own line on standard error.
TEST_F(ProgramEnd, RedirectedRunsWriteTheTranscriptAndTheStatus) {
  const RedirectedRow rows[] = {
      {"error", "53", "Working...\n", "File not found", 53},
      {"disk full", "61", "Working...\n", "Disk full", 61},
      {"normal end", "end", "Working...\n", nullptr, 0},
      {"break", "break", "Working...\nYour answer : My B*Break*\n", nullptr, 130},
  };
  for (const RedirectedRow& row : rows) {
    SCOPED_TRACE(row.what);
    const RedirectedRun run = run_redirected(kProgram, {row.action}, dir.path(), "");
    ASSERT_TRUE(run.status);
    EXPECT_EQ(*run.status, exited_with(row.status)) << describe(*run.status);
    EXPECT_EQ(run.output, row.transcript);
    if (row.report == nullptr) {
      EXPECT_EQ(run.error, "");
      continue;
    }
    const std::size_t first_end = run.error.find('\n');
    ASSERT_NE(first_end, std::string::npos) << run.error;
    EXPECT_TRUE(is_report(run.error.substr(0, first_end), row.report)) << run.error;
    EXPECT_EQ(run.error.substr(first_end + 1), std::string("raiseerr: ") + row.report + "\n");
  }
}

// A line of the transcript is written when it is complete, while the program still runs, so a
// run that hangs or is killed leaves its log up to there.
TEST_F(ProgramEnd, TranscriptLinesAreWrittenAsTheyComplete) {
  PtyOptions options;
  options.capture_output = true;
  auto s = start({"end", "--wait-go"}, options);
  ASSERT_TRUE(s->wait_until([&] { return s->captured_output() == "Working...\n"; }))
      << s->captured_output();
  EXPECT_FALSE(s->wait_exit(std::chrono::milliseconds(0)));
  s->signal(SIGKILL);
  ASSERT_EQ(s->wait_exit(), killed_by(SIGKILL));
  EXPECT_EQ(s->captured_output(), "Working...\n");
}

TEST_F(ProgramEnd, OnlyStandardInputRedirectedShowsTheReportWithoutPrompt) {
  PtyOptions options;
  options.standard_input = "y";
  auto s = start({"53"}, options);
  const auto status = s->wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, exited_with(53)) << describe(*status);
  EXPECT_TRUE(is_report(s->row_text(2), "File not found")) << s->row_text(2);
  EXPECT_EQ(s->screen().text().find(kPrompt), std::string::npos);
  EXPECT_TRUE(s->autowrap());
  EXPECT_TRUE(s->screen().pen_is_default());
}

TEST_F(ProgramEnd, OnlyStandardOutputRedirectedWritesTheTranscriptWithoutPrompt) {
  PtyOptions options;
  options.capture_output = true;
  auto s = start({"53"}, options);
  const auto status = s->wait_exit();
  ASSERT_TRUE(status);
  EXPECT_EQ(*status, exited_with(53)) << describe(*status);
  EXPECT_EQ(s->captured_output(), "Working...\n");
  // Standard error is still the terminal: the report, then the error's own line.
  EXPECT_TRUE(is_report(s->row_text(0), "File not found")) << s->screen().text();
  EXPECT_EQ(s->row_text(1), "raiseerr: File not found");
  EXPECT_EQ(s->output().find('\x1b'), std::string::npos);  // no terminal mode was touched
  EXPECT_EQ(s->output().find(kPrompt), std::string::npos);
  const TerminalSettings settings = s->terminal_settings();
  EXPECT_TRUE(settings.echo);
  EXPECT_TRUE(settings.canonical);
}

}  // namespace
}  // namespace tally::testing
