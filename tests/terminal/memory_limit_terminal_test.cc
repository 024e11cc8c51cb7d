// The real programs under an address-space limit, lowered page by page from one they run under
// to one at which the loader can no longer start them. Between the two every run ends in one of
// two ways: normally, with the files of a run without a limit, or with 7 "Out of memory" and its
// line on standard error, the old files kept; never by a signal. Nothing is made before `main`
// that could fail, and memory kept back at its start carries the error end.

#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "support/address_sanitizer.h"
#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

constexpr std::size_t kPageKib = 4;
// The limit the sweep starts from is the first one from here up, in steps of kRoomyStepKib, that
// the program runs under.
constexpr std::size_t kFirstRoomyKib = 2048;
constexpr std::size_t kRoomyStepKib = 256;
constexpr std::size_t kMostRoomyKib = 1 << 20;

const std::string kOldDisplayCode = "%CL|04|16\r\nan older display-code bulletin\r\n";
const std::string kOldPlain = "%CL\r\nan older plain bulletin\r\n";
const std::string kOldConfig = "Old BBS\r\n.\r\nold\r\nn\r\nn\r\n1, 2, 3, 4, 5, 6\r\n";
// tallyset's answers, each ended by Enter.
const std::string kAnswers = "My BBS\r.\ravg\ry\rn\r4\r14\r15\r7\r11\r1\r";

// One program as the sweep runs it: its command, the files of the board before each run, and
// the start and end of its standard error after it ran out of memory.
struct Subject {
  const char* what;
  std::string program;
  std::vector<std::string> args;
  std::string input;
  std::function<void(const TempDir&)> prepare;
  std::string out_of_memory_start;
  std::string out_of_memory_end;
};

void write_board(const TempDir& dir) {
  write_generator_inputs(dir);
  write_file(dir.file("avg.ans"), kOldDisplayCode);
  write_file(dir.file("avg.asc"), kOldPlain);
}

// A board whose tallymon.cfg tallyset is to replace.
void write_old_answers(const TempDir& dir) {
  write_board(dir);
  write_file(dir.file("tallymon.cfg"), kOldConfig);
}

RedirectedRun run_limited(const Subject& subject, const TempDir& dir, std::size_t kib) {
  subject.prepare(dir);
  // The limit is the shell's own, and the program's after the exec.
  std::vector<std::string> args = {
      "-c", "ulimit -v " + std::to_string(kib) + " && exec \"$0\" \"$@\"", subject.program};
  args.insert(args.end(), subject.args.begin(), subject.args.end());
  return run_redirected("/bin/sh", args, dir.path(), subject.input);
}

// Below some limit the dynamic loader cannot map the C library or set up the first thread: the
// program's `main` is never reached, and the loader ends the process with 127 (as the shell does
// when the exec itself fails), a status neither program ever gives.
bool loader_failed(const RedirectedRun& run) {
  return run.status == exited_with(127) && run.output.empty();
}

// What a directory holds: each name and its bytes.
std::vector<std::string> contents(const TempDir& dir) {
  std::vector<std::string> files;
  for (const std::string& name : list_names(dir.path()))
    files.push_back(name + ": " + read_file(dir.file(name)));
  return files;
}

// The sweep: each run either matches the run without a limit or ends with 7, its standard error
// as the subject gives it, and the files as they were.
void sweep(const Subject& subject) {
  SCOPED_TRACE(subject.what);
  TempDir dir;
  subject.prepare(dir);
  const std::vector<std::string> before = contents(dir);
  // Without a limit: what a complete run gives. Made again when a run differs, in case the day
  // (on which the users' ages depend) changed in between.
  RedirectedRun free_run;
  std::vector<std::string> after;
  const auto run_free = [&] {
    subject.prepare(dir);
    free_run = run_redirected(subject.program, subject.args, dir.path(), subject.input);
    after = contents(dir);
  };
  run_free();
  ASSERT_EQ(free_run.status, exited_with(0)) << free_run.error;

  std::size_t kib = kFirstRoomyKib;
  while (run_limited(subject, dir, kib).status != exited_with(0)) {
    kib += kRoomyStepKib;
    ASSERT_LE(kib, kMostRoomyKib) << "no limit found that the program runs under";
  }
  int completed = 0;
  int ran_out = 0;
  for (; kib > kPageKib; kib -= kPageKib) {
    const RedirectedRun run = run_limited(subject, dir, kib);
    if (loader_failed(run)) break;
    SCOPED_TRACE(::testing::Message() << "a limit of " << kib << " KiB");
    ASSERT_TRUE(run.status.has_value()) << "no end within the test's patience";
    if (run.status == exited_with(0)) {
      ++completed;
      const std::vector<std::string> files = contents(dir);
      if (run.output != free_run.output || run.error != free_run.error || files != after)
        run_free();
      ASSERT_EQ(run.output, free_run.output);
      ASSERT_EQ(run.error, free_run.error);
      ASSERT_EQ(files, after);
    } else {
      ASSERT_EQ(run.status, exited_with(7)) << describe(*run.status) << "\n" << run.error;
      ++ran_out;
      ASSERT_TRUE(run.error.starts_with(subject.out_of_memory_start)) << run.error;
      ASSERT_TRUE(run.error.ends_with(subject.out_of_memory_end)) << run.error;
      ASSERT_EQ(contents(dir), before);
    }
  }
  ASSERT_GT(kib, kPageKib) << "the loader never failed";
  // Both ends were met: the sweep did cross the limits at which memory runs out.
  EXPECT_GT(completed, 0);
  EXPECT_GT(ran_out, 0);
}

TEST(MemoryLimit, EveryLimitEndsInARunOrOutOfMemory) {
#ifdef TALLY_TEST_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than any limit here";
#endif
  const Subject subjects[] = {
      {"tallymon",
       TALLYMON_PATH,
       {},
       "",
       write_board,
       "Out of memory in module TALLYMON at address ",
       "\ntallymon: Out of memory\n"},
      // The check has no error end's report: the line alone.
      {"tallymon --check",
       TALLYMON_PATH,
       {"--check"},
       "",
       write_board,
       "tallymon: Out of memory\n",
       "tallymon: Out of memory\n"},
      {"tallyset",
       TALLYSET_PATH,
       {},
       kAnswers,
       write_old_answers,
       "Out of memory in module TALLYSET at address ",
       "\ntallyset: Out of memory\n"},
  };
  for (const Subject& subject : subjects) sweep(subject);
}

}  // namespace
}  // namespace tally::testing
