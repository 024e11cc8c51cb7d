// tallyset at a terminal whose settings fail to be read or given back: the real program under
// strace, one call of the terminal's made to fail. A dialog that cannot read single keys stops
// before it draws, saying so; settings that cannot be given back are said so, and a run that was
// fine does not end in 0.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "terminal/pty_session.h"
#include "terminal/strace_runs.h"
#include "terminal/tallyset_answers.h"

namespace tally::testing {
namespace {

constexpr const char* kCtrlC = "\x03";

PtyOptions under_strace(const std::vector<std::string>& strace_args, const TempDir& board) {
  PtyOptions o;
  o.program = strace_path();
  o.args = strace_args;
  o.working_directory = board.path();
  o.capture_error = true;
  return o;
}

// The key prompt drops keys typed before it is ready, so a key is typed again until the program
// has gone.
std::optional<ExitStatus> answer_key_prompt(PtySession& session) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    session.send("k");
    if (auto status = session.wait_exit(std::chrono::milliseconds(200))) return status;
  }
  return session.wait_exit();
}

// The tcgetattr that takes the terminal's settings (the first after the terminal tests of the
// start, which are the same call) fails with EIO: standard input, the call and its cause on
// standard error, 57 "Device I/O error", nothing drawn, the terminal as it was.
TEST(TerminalSettings, SettingsThatCannotBeReadStopTheDialogBeforeItDraws) {
  if (!strace_unavailable().empty()) GTEST_SKIP() << strace_unavailable();
  TempDir traces;
  TempDir board;
  int occurrence = 0;
  {
    PtySession session(
        under_strace(traced(traces.file("learn"), "ioctl", TALLYSET_PATH, {}), board));
    ASSERT_TRUE(session.wait_for_text(kTallysetQuestions[0]));
    session.send(kCtrlC);
    ASSERT_TRUE(session.wait_for_text("Hit any key to return to system"));
    ASSERT_EQ(answer_key_prompt(session), exited_with(130));
    for (const TracedCall& call : read_trace(traces.file("learn"))) {
      // tcsetattr reads the settings back as well: the first tcgetattr is the one.
      if (called_from(call, "(tcgetattr+") && called_from(call, "TerminalRestore::enter")) {
        occurrence = call.occurrence;
        break;
      }
    }
    ASSERT_GT(occurrence, 0) << "no tcgetattr of the terminal's settings in the trace";
  }
  PtySession session(under_strace(
      injected(traces.file("run"), "ioctl", "EIO", occurrence, TALLYSET_PATH, {}), board));
  ASSERT_EQ(session.wait_exit(), exited_with(57));
  EXPECT_TRUE(fault_injected(traces.file("run")));
  EXPECT_EQ(session.captured_error(),
            "tallyset: standard input: the terminal's settings cannot be read (tcgetattr: " +
                std::string(std::strerror(EIO)) + ")\n");
  EXPECT_EQ(session.row_text(1), "");  // the dialog's title is not drawn
  const TerminalSettings left = session.terminal_settings();
  EXPECT_TRUE(left.echo && left.canonical && left.signals);
  EXPECT_FALSE(file_exists(board.file("tallymon.cfg")));
}

// The occurrence of the last tcsetattr (ioctl TCSETS) among the ioctls of the trace at `path`.
int last_tcsetattr(const std::string& path) {
  int occurrence = 0;
  for (const TracedCall& call : read_trace(path)) {
    if (call.line.find("TCSETS") != std::string::npos) occurrence = call.occurrence;
  }
  return occurrence;
}

// Whether the fault of the trace at `path` fell on the last tcsetattr: after it only its own
// repeat, when `repeated`.
bool fault_on_last_tcsetattr(const std::string& path, bool repeated) {
  int after = -1;  // the tcsetattr calls after the injected one
  for (const TracedCall& call : read_trace(path)) {
    if (call.line.find("TCSETS") == std::string::npos) continue;
    if (call.line.find("(INJECTED)") != std::string::npos) {
      after = 0;
    } else if (after >= 0) {
      ++after;
    }
  }
  return after == (repeated ? 1 : 0);
}

// The last tcsetattr, which gives the terminal back after every question is answered: an
// interruption is repeated (the run as without it, the terminal's own settings back); EIO is told
// with the way to reset the terminal, which stays as it is, and the fine run ends with 57.
// The ioctls before it include one per update of the screen, so where the keys of an answer came
// in two reads the count differs from the learning run's: the run is then learned and made
// again.
TEST(TerminalSettings, SettingsThatCannotBeGivenBackAreTold) {
  if (!strace_unavailable().empty()) GTEST_SKIP() << strace_unavailable();
  struct Case {
    const char* error;
    int status;
    std::string error_line;
    bool given_back;
  };
  const Case cases[] = {
      {"EINTR", 0, "", true},
      {"EIO", 57,
       "tallyset: standard input: the terminal's settings cannot be given back (tcsetattr: " +
           std::string(std::strerror(EIO)) + "); `stty sane` resets them\n",
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    bool landed = false;
    for (int attempt = 0; attempt < 5 && !landed; ++attempt) {
      TempDir traces;
      TempDir board;
      make_answered_board(board.path());
      PtySession learning(
          under_strace(traced(traces.file("learn"), "ioctl", TALLYSET_PATH, {}), board));
      ASSERT_TRUE(answer_every_question(learning));
      ASSERT_EQ(learning.wait_exit(), exited_with(0));
      // tallymon would find nothing to say about these answers: no line of the dialog's own.
      ASSERT_EQ(learning.captured_error(), "");
      const std::string fine_config = read_file(board.file("tallymon.cfg"));
      const int occurrence = last_tcsetattr(traces.file("learn"));
      ASSERT_GT(occurrence, 0) << "no tcsetattr in the trace";

      TempDir fresh;
      make_answered_board(fresh.path());
      const std::string trace = traces.file(c.error);
      PtySession session(
          under_strace(injected(trace, "ioctl", c.error, occurrence, TALLYSET_PATH, {}), fresh));
      ASSERT_TRUE(answer_every_question(session));
      const std::optional<ExitStatus> status = session.wait_exit();
      landed = fault_on_last_tcsetattr(trace, c.error == std::string("EINTR"));
      if (!landed) continue;
      EXPECT_EQ(status, exited_with(c.status));
      EXPECT_EQ(session.captured_error(), c.error_line);
      EXPECT_EQ(read_file(fresh.file("tallymon.cfg")), fine_config);
      const TerminalSettings left = session.terminal_settings();
      EXPECT_EQ(left.echo, c.given_back);
      EXPECT_EQ(left.canonical, c.given_back);
    }
    EXPECT_TRUE(landed) << "the fault never fell on the last tcsetattr";
  }
}

}  // namespace
}  // namespace tally::testing
