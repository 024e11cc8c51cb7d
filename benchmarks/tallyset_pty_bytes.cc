// How many bytes a terminal receives from the real tallyset for each edit key: the program runs
// in a pseudo-terminal of the size given (TERM=xterm), the keys are typed as xterm sends them
// into the first question's answer, and everything the program writes after each key is counted
// (as the terminal receives it, after the terminal driver's output processing). A table of the
// mean, lowest and highest bytes per key of each script is printed.
//
//   tallyset_pty_bytes [columns [rows [path-of-tallyset]]]     (default 80 25, the built tallyset)
//
// A key's output is taken to be complete when the program has written nothing more for 40 ms
// (the figures are byte counts, not times, so a busy machine only makes the run slower). The
// program runs afresh for each script, in a temporary directory, and is killed at the script's
// end, so it never writes its file.

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#ifndef TALLYSET_PATH
#define TALLYSET_PATH "tallyset"
#endif

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kQuietMilliseconds = 40;
constexpr int kSetupQuiet = 300;  // after the keys that set an answer up, unmetered

// The keys as xterm sends them.
const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kHome = "\x1b[H";
const std::string kEnd = "\x1b[F";
const std::string kDelete = "\x1b[3~";
const std::string kInsert = "\x1b[2~";
const std::string kWordLeft = "\x1b[1;5D";
const std::string kWordRight = "\x1b[1;5C";
const std::string kBackspace = "\x7f";

class Session {
 public:
  Session(const std::string& program, int columns, int rows) {
    char directory_template[] = "/tmp/tallyset-pty-XXXXXX";
    if (mkdtemp(directory_template) == nullptr) fail("mkdtemp");
    directory_ = directory_template;
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ < 0) fail("forkpty");
    if (pid_ == 0) {
      if (chdir(directory_.c_str()) != 0) _exit(126);
      setenv("TERM", "xterm", 1);
      execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    fcntl(master_, F_SETFL, fcntl(master_, F_GETFL) | O_NONBLOCK);
    // The first screen is drawn; the dialog then waits for the first answer.
    std::string first;
    const Clock::time_point give_up = Clock::now() + std::chrono::seconds(20);
    while (first.find("Enter Your BBS Name :") == std::string::npos) {
      if (Clock::now() > give_up) fail("waiting for the first question");
      first += read_until_quiet(std::chrono::seconds(1), kSetupQuiet);
    }
  }
  ~Session() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
    close(master_);
    rmdir(directory_.c_str());
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Types `keys` and returns how many bytes the program wrote in answer.
  std::size_t press(const std::string& keys, int quiet = kQuietMilliseconds) {
    for (std::size_t done = 0; done < keys.size();) {
      const ssize_t n = write(master_, keys.data() + done, keys.size() - done);
      if (n > 0) {
        done += static_cast<std::size_t>(n);
      } else if (n < 0 && errno != EAGAIN && errno != EINTR) {
        fail("write");
      }
    }
    return read_until_quiet(std::chrono::seconds(5), quiet).size();
  }

 private:
  [[noreturn]] static void fail(const char* what) {
    std::fprintf(stderr, "tallyset_pty_bytes: %s failed\n", what);
    std::exit(1);
  }

  // What the program writes until it has been quiet for `quiet` milliseconds after writing
  // something, or `patience` has passed without a byte.
  std::string read_until_quiet(Clock::duration patience, int quiet) {
    std::string bytes;
    const Clock::time_point give_up = Clock::now() + patience;
    for (;;) {
      int wait = quiet;
      if (bytes.empty()) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(give_up - Clock::now());
        if (left.count() <= 0) return bytes;
        wait = static_cast<int>(left.count());
      }
      pollfd fd{master_, POLLIN, 0};
      const int ready = poll(&fd, 1, wait);
      if (ready < 0 && errno == EINTR) continue;
      if (ready <= 0) return bytes;
      char buffer[4096];
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n > 0) {
        bytes.append(buffer, static_cast<std::size_t>(n));
      } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
        continue;
      } else {
        fail("reading the terminal (the program ended)");
      }
    }
  }

  std::string directory_;
  pid_t pid_ = -1;
  int master_ = -1;
};

std::string repeated(const std::string& key, int times) {
  std::string keys;
  for (int i = 0; i < times; ++i) keys += key;
  return keys;
}

// Letters that never repeat at a neighbouring position, so that a text shifted by one cell
// changes every cell it covers.
std::string letters(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += static_cast<char>('a' + i % 26);
  return text;
}

// Words of 2 to 9 letters with one blank between them.
std::string words(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) {
    if (i > 0) text += ' ';
    text += letters(2 + (i * 5) % 8);
  }
  return text;
}

struct Costs {
  std::vector<std::size_t> bytes;
  void add(std::size_t n) { bytes.push_back(n); }
};

// A script: keys typed unmetered to set the answer up, then the metered keys, each counted.
struct Script {
  const char* name;
  std::function<void(Session&, Costs&)> run;
};

void meter(Session& s, Costs& costs, const std::string& key, int times) {
  for (int i = 0; i < times; ++i) costs.add(s.press(key));
}

// The first question's prompt takes 22 columns, so an answer has 58 cells on its first row.
const Script kScripts[] = {
    {"type at the end (255 keys)",
     [](Session& s, Costs& c) {
       for (char ch : letters(255)) c.add(s.press(std::string(1, ch)));
     }},
    {"Backspace at the end",
     [](Session& s, Costs& c) {
       s.press(letters(255), kSetupQuiet);
       meter(s, c, kBackspace, 255);
     }},
    {"Delete at the end",
     [](Session& s, Costs& c) {
       s.press(letters(255), kSetupQuiet);
       for (int i = 0; i < 100; ++i) {
         s.press(kLeft);
         c.add(s.press(kDelete));
       }
     }},
    {"Backspace within a row",
     [](Session& s, Costs& c) {
       s.press(letters(50) + repeated(kLeft, 25), kSetupQuiet);
       meter(s, c, kBackspace, 20);
     }},
    {"Delete within a row",
     [](Session& s, Costs& c) {
       s.press(letters(50) + repeated(kLeft, 30), kSetupQuiet);
       meter(s, c, kDelete, 25);
     }},
    {"insert within a row",
     [](Session& s, Costs& c) {
       s.press(letters(40) + repeated(kLeft, 20) + kInsert, kSetupQuiet);
       for (char ch : letters(15)) c.add(s.press(std::string(1, ch)));
     }},
    {"overwrite within a row",
     [](Session& s, Costs& c) {
       s.press(letters(40) + repeated(kLeft, 20), kSetupQuiet);
       for (char ch : letters(15)) c.add(s.press(std::string(1, ch)));
     }},
    {"insert, 100-character tail",
     [](Session& s, Costs& c) {
       s.press(letters(200) + repeated(kLeft, 100) + kInsert, kSetupQuiet);
       for (char ch : letters(55)) c.add(s.press(std::string(1, ch)));
     }},
    {"Delete, 100-character tail",
     [](Session& s, Costs& c) {
       s.press(letters(200) + repeated(kLeft, 100), kSetupQuiet);
       meter(s, c, kDelete, 55);
     }},
    {"Backspace, 100-character tail",
     [](Session& s, Costs& c) {
       s.press(letters(200) + repeated(kLeft, 100), kSetupQuiet);
       meter(s, c, kBackspace, 55);
     }},
    {"Left arrow",
     [](Session& s, Costs& c) {
       s.press(letters(150), kSetupQuiet);
       meter(s, c, kLeft, 140);
     }},
    {"Right arrow",
     [](Session& s, Costs& c) {
       s.press(letters(150) + kHome, kSetupQuiet);
       meter(s, c, kRight, 140);
     }},
    {"Home and End (150 characters)",
     [](Session& s, Costs& c) {
       s.press(letters(150), kSetupQuiet);
       for (int i = 0; i < 20; ++i) {
         c.add(s.press(kHome));
         c.add(s.press(kEnd));
       }
     }},
    {"Home and End (40 characters)",
     [](Session& s, Costs& c) {
       s.press(letters(40), kSetupQuiet);
       for (int i = 0; i < 20; ++i) {
         c.add(s.press(kHome));
         c.add(s.press(kEnd));
       }
     }},
    {"Ctrl-Left, Ctrl-Right (word moves)",
     [](Session& s, Costs& c) {
       s.press(words(32), kSetupQuiet);  // 207 characters on four rows
       meter(s, c, kWordLeft, 32);
       meter(s, c, kWordRight, 32);
     }},
};

}  // namespace

int main(int argc, char** argv) {
  const int columns = argc > 1 ? std::atoi(argv[1]) : 80;
  const int rows = argc > 2 ? std::atoi(argv[2]) : 25;
  // The program runs in a directory of its own, so a relative path is made absolute first.
  char* path = realpath(argc > 3 ? argv[3] : TALLYSET_PATH, nullptr);
  if (path == nullptr) {
    std::fprintf(stderr, "tallyset_pty_bytes: no program at %s\n",
                 argc > 3 ? argv[3] : TALLYSET_PATH);
    return 1;
  }
  const std::string program = path;
  std::free(path);
  signal(SIGPIPE, SIG_IGN);
  std::printf("tallyset in a %d x %d xterm: bytes the terminal receives per key\n", columns, rows);
  std::printf("%-36s %5s %7s %5s %5s\n", "keys", "count", "mean", "min", "max");
  for (const Script& script : kScripts) {
    // A fresh program for each script: the answer's row as the dialog first shows it, its blanks
    // in the colour of the cleared screen and the prompt in the question's colour.
    Session session(program, columns, rows);
    Costs costs;
    script.run(session, costs);
    std::size_t total = 0;
    for (std::size_t n : costs.bytes) total += n;
    const auto [low, high] = std::minmax_element(costs.bytes.begin(), costs.bytes.end());
    std::printf("%-36s %5zu %7.1f %5zu %5zu\n", script.name, costs.bytes.size(),
                static_cast<double>(total) / static_cast<double>(costs.bytes.size()), *low, *high);
    std::fflush(stdout);
  }
  return 0;
}
