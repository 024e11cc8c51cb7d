// The signal handlers the terminal guard installs, read back in a child process: a signal the
// process was started ignoring stays ignored, every other ending signal gets the handler, and the
// signal mask is as it was.

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <vector>

#include "shared/terminal_posix.h"

namespace tally {
namespace {

bool ignored(int signal_number) {
  struct sigaction now {};
  sigaction(signal_number, nullptr, &now);
  return now.sa_handler == SIG_IGN;
}

bool handled(int signal_number) {
  struct sigaction now {};
  sigaction(signal_number, nullptr, &now);
  return now.sa_handler != SIG_IGN && now.sa_handler != SIG_DFL;
}

struct Case {
  const char* name;
  std::vector<int> ignored_at_start;
  std::vector<int> ending;  // expected to get the handler
};

// The child's exit status: 0 when every check holds, else the number of the check that failed.
int check_in_child(const Case& c) {
  for (int s : c.ignored_at_start) signal(s, SIG_IGN);
  sigset_t mask;
  sigemptyset(&mask);
  sigaddset(&mask, SIGUSR2);
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  TerminalRestore guard;
  guard.enter(TerminalModes{});
  for (int s : c.ignored_at_start) {
    if (!ignored(s)) return 1;
  }
  for (int s : c.ending) {
    if (!handled(s)) return 2;
  }
  sigset_t after;
  sigprocmask(SIG_SETMASK, nullptr, &after);
  for (int s = 1; s < SIGRTMAX; ++s) {
    if (sigismember(&after, s) != (s == SIGUSR2)) return 3;
  }
  return 0;
}

TEST(SignalHandlers, IgnoredSignalsStayIgnoredAndTheOthersAreHandled) {
  const Case cases[] = {
      {"none ignored", {}, {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGSEGV, SIGALRM, SIGRTMIN}},
      {"nohup", {SIGHUP}, {SIGTERM, SIGINT, SIGQUIT, SIGRTMAX}},
      {"no job control", {SIGINT, SIGQUIT}, {SIGTERM, SIGHUP, SIGUSR1}},
      {"real-time ignored", {SIGRTMIN + 1, SIGRTMAX}, {SIGRTMIN, SIGRTMIN + 2, SIGTERM}},
  };
  for (const Case& c : cases) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) _exit(check_in_child(c));
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status)) << c.name;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.name;
  }
}

}  // namespace
}  // namespace tally
