// Times two commands against each other, both started the same way: directly by posix_spawn (no
// shell on either side), standard input, output and error on /dev/null, the clock read just
// before the spawn and just after the wait. One untimed run of each first, then `rounds` rounds,
// each running both, the order rotating from round to round (A B, B A, ...), so that neither
// always runs in the other's wake. Prints one line per round: the microseconds of A and of B,
// then the peak memory (maximum resident set size) of each in kilobytes.
//
//   spawn_rounds <rounds> <command A...> -- <command B...>
//
// Exit status 1, naming the command, when a run does not end with status 0. CPU pinning is the
// caller's (taskset): the children inherit it.

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

extern char** environ;

namespace {

long long now_ns() {
  timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

struct Run {
  long long micros;
  long peak_kb;
};

// One run of `argv`.
Run run_once(char* const* argv, const posix_spawn_file_actions_t& actions) {
  const long long start = now_ns();
  pid_t pid;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv, environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "spawn_rounds: %s did not end with status 0\n", argv[0]);
    std::exit(1);
  }
  return {(now_ns() - start + 500) / 1000, usage.ru_maxrss};
}

}  // namespace

int main(int argc, char** argv) {
  int split = 0;
  for (int i = 2; i < argc; ++i) {
    if (std::strcmp(argv[i], "--") == 0) split = i;
  }
  if (argc < 5 || split < 3 || split == argc - 1) {
    std::fprintf(stderr, "usage: spawn_rounds <rounds> <command A...> -- <command B...>\n");
    return 2;
  }
  const int rounds = std::atoi(argv[1]);
  std::vector<char*> a(argv + 2, argv + split);
  std::vector<char*> b(argv + split + 1, argv + argc);
  a.push_back(nullptr);
  b.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  for (int fd = 0; fd <= 2; ++fd) {
    posix_spawn_file_actions_addopen(&actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);
  }
  run_once(a.data(), actions);
  run_once(b.data(), actions);
  for (int round = 0; round < rounds; ++round) {
    Run first, second;
    if (round % 2 == 0) {
      first = run_once(a.data(), actions);
      second = run_once(b.data(), actions);
    } else {
      second = run_once(b.data(), actions);
      first = run_once(a.data(), actions);
    }
    std::printf("%lld %lld %ld %ld\n", first.micros, second.micros, first.peak_kb, second.peak_kb);
  }
  posix_spawn_file_actions_destroy(&actions);
  return 0;
}
