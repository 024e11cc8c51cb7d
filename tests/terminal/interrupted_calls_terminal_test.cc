// Every system call the programs make after their start, interrupted: each scenario is run once
// under strace to learn its calls, then once for each call that a signal may interrupt and each
// of a few of its occurrences (the first, the second, the last), that occurrence failing with
// EINTR. The interrupted call is repeated, so every run ends as the uninterrupted one did: the
// same bulletins and files, standard output, standard error, screen and exit status, and the
// terminal given back.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"
#include "terminal/strace_runs.h"
#include "terminal/tallyset_answers.h"

namespace tally::testing {
namespace {

// The calls a signal may interrupt, as strace's -e trace= list. A call returns EINTR only while
// it sleeps. signal(7), "Interruption of system calls and library functions by signal handlers",
// names the calls that sleep by their nature: reads, writes and ioctls of slow devices, opens
// that wait (a FIFO), waits for children, sockets, file locks, message queues, futexes,
// getrandom, and (never restarted) the polls, sleeps and signal waits. Beyond those, any call on
// a file may sleep where its file system does: on NFS mounted with "intr" and on FUSE any of
// them can end in EINTR. So: every call strace classes as taking a file name (%file) or a file
// descriptor (%desc), the network's (%net) and IPC's (%ipc), and the waiting calls of
// signal(7)'s lists that are in none of those classes. The others - the address space
// (%memory), identities (%creds, %pure), signal dispositions and masks, umask, the end of the
// process - never sleep, so a signal never interrupts them. One of signal(7)'s is left out:
// futex, whose FUTEX_WAIT sleeps, while strace fails every futex call alike; the programs have
// one thread and wait on none, and their futex calls are wakes, which never sleep, and where the
// C library sees EINTR from a wake it takes the kernel for broken and aborts.
constexpr const char* kInterruptibleCalls =
    "%file,%desc,%net,%ipc,getrandom,wait4,waitid,nanosleep,clock_nanosleep,pause,"
    "rt_sigsuspend,rt_sigtimedwait,io_getevents";

// Everything a run leaves that a SysOp or a caller sees.
struct Outcome {
  std::optional<ExitStatus> status;
  std::string output;
  std::string error;
  std::string screen;                        // the terminal's rows, one per line
  std::map<std::string, std::string> files;  // every file of the board, by its relative name
  bool terminal_given_back = true;           // echo and line editing on again
  friend bool operator==(const Outcome&, const Outcome&) = default;
};

std::string describe(const Outcome& o) {
  std::string text = "status " + (o.status ? tally::testing::describe(*o.status) : "none") +
                     "\nstdout:\n" + o.output + "\nstderr:\n" + o.error + "\nscreen:\n" + o.screen +
                     "\nfiles:";
  for (const auto& [name, bytes] : o.files)
    text += " " + name + " (" + std::to_string(bytes.size()) + " bytes)";
  return text + (o.terminal_given_back ? "\nterminal given back" : "\nterminal left raw");
}

void PrintTo(const Outcome& o, std::ostream* out) {
  *out << describe(o);
}

std::map<std::string, std::string> board_files(const std::string& board) {
  std::map<std::string, std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(board)) {
    const std::string name = std::filesystem::relative(entry.path(), board).string();
    files[name] = entry.is_regular_file() ? read_file(entry.path().string()) : "<directory>";
  }
  return files;
}

void empty_directory(const std::string& path) {
  for (const auto& entry : std::filesystem::directory_iterator(path))
    std::filesystem::remove_all(entry.path());
}

// A board whose user file is in data and whose bulletins go to text/average, where last night's
// are; `with_user_file` false leaves data empty.
void make_tallymon_board(const std::string& board, bool with_user_file) {
  ConfigLines lines;
  lines.bbs_name = "Harbour Lights BBS";
  lines.users_dir = "data";
  lines.output_base = "text/average";
  lines.include_sysop = "n";
  write_file(board + "/tallymon.cfg", config_text(lines));
  make_directory(board + "/data");
  make_directory(board + "/text");
  if (with_user_file) write_file(board + "/data/USERS.DAT", user_file(some_users(40)));
  write_file(board + "/text/average.ans", "last night's bulletin\r\n");
  write_file(board + "/text/average.asc", "last night's bulletin\r\n");
}

// One scenario: the board made afresh, then the program under strace with `strace_args` (which
// end in the program and its arguments).
struct Scenario {
  const char* name;
  const char* program;
  std::vector<std::string> args;
  std::function<void(const std::string& board)> make_board;
  bool at_terminal;  // tallyset, answering its questions in a pseudo-terminal
};

void PrintTo(const Scenario& s, std::ostream* out) {
  *out << s.name;
}

Outcome run_scenario(const Scenario& s, const std::string& board,
                     const std::vector<std::string>& strace_args) {
  empty_directory(board);
  s.make_board(board);
  Outcome outcome;
  if (s.at_terminal) {
    PtyOptions options;
    options.program = strace_path();
    options.args = strace_args;
    options.working_directory = board;
    options.capture_error = true;
    PtySession session(options);
    if (answer_every_question(session)) outcome.status = session.wait_exit();
    outcome.error = session.captured_error();
    for (int row = 0; row < 25; ++row) outcome.screen += session.row_text(row) + "\n";
    const TerminalSettings left = session.terminal_settings();
    outcome.terminal_given_back = left.echo && left.canonical;
  } else {
    const RedirectedRun run = run_redirected(strace_path(), strace_args, board, "");
    outcome.status = run.status;
    outcome.output = run.output;
    outcome.error = run.error;
  }
  outcome.files = board_files(board);
  return outcome;
}

// The occurrences injected: the first, the second and the last of the program's own.
std::vector<int> chosen_occurrences(const std::vector<int>& own) {
  std::set<int> chosen{own.front(), own.back()};
  if (own.size() > 1) chosen.insert(own[1]);
  return {chosen.begin(), chosen.end()};
}

class InterruptedCalls : public ::testing::TestWithParam<Scenario> {};

TEST_P(InterruptedCalls, EveryCallRepeatedAfterAnInterruption) {
  if (!strace_unavailable().empty()) GTEST_SKIP() << strace_unavailable();
  const Scenario& s = GetParam();
  TempDir traces;
  TempDir board;
  const std::string learned = traces.file("learned");
  const Outcome uninterrupted =
      run_scenario(s, board.path(), traced(learned, kInterruptibleCalls, s.program, s.args));
  ASSERT_TRUE(uninterrupted.status.has_value()) << describe(uninterrupted);
  ASSERT_TRUE(uninterrupted.status->exited) << describe(uninterrupted);
  const std::vector<TracedCall> calls = read_trace(learned);
  const std::size_t first = first_own_call(calls);
  ASSERT_LT(first, calls.size()) << "no call of the trace is made under main";

  std::map<std::string, std::vector<int>> own;  // each call's occurrences after the start
  for (std::size_t i = first; i < calls.size(); ++i)
    own[calls[i].name].push_back(calls[i].occurrence);
  int runs = 0;
  int reached = 0;
  std::string names;
  for (const auto& [name, occurrences] : own) {
    names += " " + name;
    for (const int when : chosen_occurrences(occurrences)) {
      SCOPED_TRACE(name + " occurrence " + std::to_string(when) + " of " +
                   std::to_string(occurrences.back()));
      const std::string trace = traces.file("injected");
      const Outcome interrupted =
          run_scenario(s, board.path(), injected(trace, name, "EINTR", when, s.program, s.args));
      ++runs;
      if (fault_injected(trace)) ++reached;
      EXPECT_EQ(interrupted, uninterrupted);
    }
  }
  // What was covered, for the log of the run.
  RecordProperty("calls", static_cast<int>(own.size()));
  RecordProperty("runs", runs);
  std::cout << s.name << ": " << own.size() << " calls (" << names << " ), " << runs
            << " interrupted runs, " << reached << " of them reached the occurrence\n";
}

void make_board_with_users(const std::string& board) {
  make_tallymon_board(board, true);
}

void make_board_without_users(const std::string& board) {
  make_tallymon_board(board, false);
}

INSTANTIATE_TEST_SUITE_P(
    Scenarios, InterruptedCalls,
    ::testing::Values(Scenario{"tallymon", TALLYMON_PATH, {}, make_board_with_users, false},
                      Scenario{"check", TALLYMON_PATH, {"--check"}, make_board_with_users, false},
                      Scenario{
                          "missing_user_file", TALLYMON_PATH, {}, make_board_without_users, false},
                      Scenario{"tallyset", TALLYSET_PATH, {}, make_answered_board, true}),
    [](const ::testing::TestParamInfo<Scenario>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tally::testing
