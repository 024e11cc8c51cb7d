// The check of the real programs when the close of the user file fails, as a network or FUSE
// file system reports a late error there (EIO): `tallymon --check`, and tallyset's quiet check
// after its answers, under strace with that one close made to fail. Either way the failure is a
// finding, never an end of the program by an uncaught error.

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"
#include "terminal/strace_runs.h"

namespace tally::testing {
namespace {

// tallyset's answers, each ended by Enter: the user file in ".", the bulletins "avg".
const std::string kAnswers = "My BBS\r.\ravg\ry\rn\r4\r14\r15\r7\r11\r1\r";

// The number a call returned, from strace's "... = 5"; -1 when it failed or shows none.
int returned(const TracedCall& call) {
  const std::size_t at = call.line.rfind(" = ");
  if (at == std::string::npos || call.line[at + 3] == '-') return -1;
  return std::stoi(call.line.substr(at + 3));
}

// The occurrence of the close of the user file among the closes of the trace at `path` (0 when
// there is none): the user file is looked at without opening it ("USERS.DAT" with O_PATH), then
// that handle is opened for reading through /proc/self/fd, and the handle this gives is closed
// when the check is done with the file.
int user_file_close(const std::string& path) {
  int looked_at = -1;
  int reading = -1;
  for (const TracedCall& call : read_trace(path)) {
    if (call.name != "close") {
      if (call.line.find("USERS.DAT\"") != std::string::npos &&
          call.line.find("O_PATH") != std::string::npos)
        looked_at = returned(call);
      else if (looked_at >= 0 && call.line.find("/proc/self/fd/" + std::to_string(looked_at) +
                                                "\"") != std::string::npos)
        reading = returned(call);
    } else if (reading >= 0 && call.line.starts_with("close(" + std::to_string(reading) + ")")) {
      return call.occurrence;
    }
  }
  return 0;
}

struct Row {
  const char* what;
  const char* program;
  std::vector<std::string> args;
  std::string input;
  int status;  // with the close failed
  // What standard output (the check) or standard error (tallyset's hint) holds.
  bool finding_on_output;
};

TEST(CheckFaults, AFailedCloseOfTheUserFileIsAFinding) {
  if (!strace_unavailable().empty()) GTEST_SKIP() << strace_unavailable();
  const Row rows[] = {
      {"tallymon --check", TALLYMON_PATH, {"--check"}, "", 1, true},
      {"tallyset's check of its answers", TALLYSET_PATH, {}, kAnswers, 0, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir traces;
    TempDir board;
    write_generator_inputs(board);
    const RedirectedRun learned = run_redirected(
        strace_path(), traced(traces.file("learn"), "openat,close", row.program, row.args),
        board.path(), row.input);
    // The board itself is fine: nothing found, no hint.
    ASSERT_EQ(learned.status, exited_with(0)) << learned.error;
    ASSERT_EQ(learned.error.find("tallymon would find problems"), std::string::npos);
    const int occurrence = user_file_close(traces.file("learn"));
    ASSERT_GT(occurrence, 0) << "no close of the user file in the trace";

    write_generator_inputs(board);
    const RedirectedRun run = run_redirected(
        strace_path(),
        injected(traces.file("run"), "close", "EIO", occurrence, row.program, row.args),
        board.path(), row.input);
    EXPECT_TRUE(fault_injected(traces.file("run")));
    EXPECT_EQ(run.status, exited_with(row.status)) << run.error;
    EXPECT_EQ(run.error.find("terminate called"), std::string::npos) << run.error;
    if (row.finding_on_output) {
      EXPECT_NE(run.output.find("tallymon.cfg:2: .: " + board.file("USERS.DAT") + ": " +
                                std::strerror(EIO) +
                                " (the run stops with 57 \"Device I/O "
                                "error\")\n"),
                std::string::npos)
          << run.output;
    } else {
      EXPECT_NE(run.error.find("tallyset: tallymon would find problems in these answers; see "
                               "'tallymon --check'\n"),
                std::string::npos)
          << run.error;
    }
  }
}

}  // namespace
}  // namespace tally::testing
