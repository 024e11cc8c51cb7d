// The real programs against objects an attacker or bad luck plants on their paths: links that end
// in a directory, another user's link, pipes and devices as inputs, a users directory that may
// not be listed, a reader of the transcript that has gone, signals at random moments, the ACL
// and attributes a bulletin carries, and another writer's live temporary file. The attacker's
// objects belong to nobody (made as root with chown); where this test is not root they are
// skipped.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "support/lock_holder.h"
#include "support/open_watch.h"
#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

const std::string kTallymon = TALLYMON_PATH;
constexpr uid_t kNobody = 65534;

const std::string kOldDisplayCode = "%CL|04|16\r\nan older display-code bulletin\r\n";
const std::string kOldPlain = "%CL\r\nan older plain bulletin\r\n";
const std::string kDisplayCodeEnd = "|16|08Created by TALLYMON - by Varnholt\r\n";
const std::string kPlainEnd = "Created by TALLYMON - by Varnholt\r\n";

bool is_temporary_name(const std::string& name) {
  return name.front() == '.' && name.ends_with(".tmp");
}

// A board in a fresh directory: tallymon.cfg (no pause, the bulletins `output_base`.ans and
// .asc, the user file in `users_dir`), USERS.DAT there, and older bulletins.
struct Board {
  explicit Board(const std::string& output_base = "avg", const std::string& users_dir = ".") {
    ::chmod(dir.path().c_str(), 0755);
    ConfigLines config;
    config.pause_at_end = "n";
    config.output_base = output_base;
    config.users_dir = users_dir;
    write_file(dir.file("tallymon.cfg"), config_text(config));
    if (users_dir != ".") make_directory(dir.file(users_dir));
    write_file(dir.file(users_dir + "/USERS.DAT"), user_file(some_users(3)));
  }
  void plant_old_bulletins(const std::string& base = "avg") {
    write_file(dir.file(base + ".ans"), kOldDisplayCode);
    write_file(dir.file(base + ".asc"), kOldPlain);
  }
  TempDir dir;
};

std::vector<std::string> temporaries_in(const std::string& path) {
  std::vector<std::string> found;
  for (const std::string& name : list_names(path)) {
    if (is_temporary_name(name)) found.push_back(name);
  }
  return found;
}

// Planted objects: each row is one object on one path, the status and the last line on
// standard error it gives, and every old file left as it was.
TEST(HostileObjects, PlantedObjectsAreRefusedAtOnce) {
  const bool root = ::geteuid() == 0;
  struct Row {
    const char* what;
    bool needs_root;
    // Plants the object in the board's directory; returns the path standard error names.
    std::string (*plant)(Board&);
    int status;
    const char* error_text;  // after "tallymon: <path>: "
  };
  const auto link = [](const std::string& target, const std::string& at) {
    EXPECT_EQ(::symlink(target.c_str(), at.c_str()), 0) << at;
  };
  // The board's file `name` made a link to `target`, or a FIFO; the path is returned.
  static const auto link_in_place_of = [](Board& b, const char* name, const char* target) {
    ::unlink(b.dir.file(name).c_str());
    EXPECT_EQ(::symlink(target, b.dir.file(name).c_str()), 0);
    return b.dir.file(name);
  };
  static const auto fifo_in_place_of = [](Board& b, const char* name) {
    ::unlink(b.dir.file(name).c_str());
    EXPECT_EQ(::mkfifo(b.dir.file(name).c_str(), 0644), 0);
    return b.dir.file(name);
  };
  static const auto link_bulletin = [](Board& b, const char* target) {
    return link_in_place_of(b, "avg.ans", target);
  };
  (void)link;
  const std::vector<Row> rows = {
      {"bulletin -> .", false, [](Board& b) { return link_bulletin(b, "."); }, 75,
       "Is a directory"},
      {"bulletin -> /", false, [](Board& b) { return link_bulletin(b, "/"); }, 75,
       "Is a directory"},
      {"bulletin -> ./", false, [](Board& b) { return link_bulletin(b, "./"); }, 75,
       "Is a directory"},
      {"bulletin -> //.", false, [](Board& b) { return link_bulletin(b, "//."); }, 75,
       "Is a directory"},
      {"tallymon.cfg is a FIFO", false,
       [](Board& b) { return fifo_in_place_of(b, "tallymon.cfg"); }, 75, "not a regular file"},
      {"tallymon.cfg -> /dev/zero", false,
       [](Board& b) { return link_in_place_of(b, "tallymon.cfg", "/dev/zero"); }, 75,
       "not a regular file"},
      {"tallymon.cfg -> .", false,
       [](Board& b) { return link_in_place_of(b, "tallymon.cfg", "."); }, 75, "not a regular file"},
      {"a FIFO users.dat beside USERS.DAT", false,
       [](Board& b) { return fifo_in_place_of(b, "users.dat"); }, 75, "not a regular file"},
      {"users.dat -> /dev/zero", false,
       [](Board& b) {
         ::unlink(b.dir.file("USERS.DAT").c_str());
         return link_in_place_of(b, "users.dat", "/dev/zero");
       },
       75, "not a regular file"},
      // Found by the case-blind lookup of users.dat: what it is, never a missing file.
      {"USERS.DAT is a FIFO", false, [](Board& b) { return fifo_in_place_of(b, "USERS.DAT"); }, 75,
       "not a regular file"},
      {"USERS.DAT -> /dev/zero", false,
       [](Board& b) { return link_in_place_of(b, "USERS.DAT", "/dev/zero"); }, 75,
       "not a regular file"},
      // The owner of a directory on the bulletin's path points the bulletin at root's file.
      {"another user's link in the directory that user owns", true,
       [](Board& b) {
         write_file(b.dir.file("victim"), "precious");
         EXPECT_EQ(::chown(b.dir.path().c_str(), kNobody, kNobody), 0);
         link_bulletin(b, b.dir.file("victim").c_str());
         EXPECT_EQ(::lchown(b.dir.file("avg.ans").c_str(), kNobody, kNobody), 0);
         return b.dir.file("avg.ans") + ": unsafe link: " + b.dir.file("avg.ans") +
                " (owner nobody) points to " + b.dir.file("victim") + " (owner root)";
       },
       75, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.needs_root && !root) {
      std::cout << "[  SKIPPED ] " << row.what << ": another user's objects need root\n";
      continue;
    }
    Board board;
    board.plant_old_bulletins();
    const std::string named = row.plant(board);
    std::vector<std::string> before = list_names(board.dir.path());
    std::vector<std::pair<std::string, std::string>> contents;
    for (const std::string& name : before) {
      struct stat st {};
      if (::stat(board.dir.file(name).c_str(), &st) == 0 && S_ISREG(st.st_mode))
        contents.emplace_back(name, read_file(board.dir.file(name)));
    }

    const RedirectedRun run = run_redirected(kTallymon, {}, board.dir.path(), "");
    EXPECT_EQ(run.status, exited_with(row.status)) << run.error;
    const std::string line =
        "tallymon: " + named + (row.error_text ? std::string(": ") + row.error_text : "") + "\n";
    EXPECT_TRUE(run.error.ends_with(line)) << run.error;
    EXPECT_EQ(list_names(board.dir.path()), before);
    for (const auto& [name, bytes] : contents) EXPECT_EQ(read_file(board.dir.file(name)), bytes);
  }
}

// tallyset writes tallymon.cfg by the same walk: a link to a directory, or another user's link
// in the directory that user owns, ends the run with nothing written.
TEST(HostileObjects, TallysetRefusesTheSameLinks) {
  const std::string answers = "My BBS\rC:\\BBS\rC:\\BBS\\AVG\ry\rn\r4\r14\r15\r7\r11\r1\r";
  struct Row {
    const char* what;
    const char* target;
    bool another_user;
    std::string error_text;
  };
  TempDir victim_dir;
  const std::string victim = victim_dir.file("victim");
  const std::vector<Row> rows = {
      {"tallymon.cfg -> .", ".", false, "Is a directory"},
      {"tallymon.cfg -> /", "/", false, "Is a directory"},
      {"another user's link", victim.c_str(), true, ""},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.another_user && ::geteuid() != 0) {
      std::cout << "[  SKIPPED ] " << row.what << ": another user's objects need root\n";
      continue;
    }
    TempDir dir;
    ::chmod(dir.path().c_str(), 0755);
    write_file(victim, "precious");
    const std::string config = dir.file("tallymon.cfg");
    ASSERT_EQ(::symlink(row.target, config.c_str()), 0);
    std::string text = row.error_text;
    if (row.another_user) {
      ASSERT_EQ(::chown(dir.path().c_str(), kNobody, kNobody), 0);
      ASSERT_EQ(::lchown(config.c_str(), kNobody, kNobody), 0);
      text = "unsafe link: " + config + " (owner nobody) points to " + victim + " (owner root)";
    }
    const RedirectedRun run = run_redirected(TALLYSET_PATH, {}, dir.path(), answers);
    EXPECT_EQ(run.status, exited_with(75)) << run.error;
    EXPECT_TRUE(run.error.ends_with("tallyset: " + config + ": " + text + "\n")) << run.error;
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"tallymon.cfg"});
    EXPECT_EQ(read_file(victim), "precious");
  }
}

// A users directory of mode 0711, read by a user who may read the file but not list the
// directory: the failed listing is told as itself, not as a missing file.
TEST(HostileObjects, UnlistableUsersDirectoryIsAnAccessError) {
  if (::geteuid() != 0) GTEST_SKIP() << "running as another user needs root";
  if (::access("/usr/bin/setpriv", X_OK) != 0) GTEST_SKIP() << "setpriv (util-linux) is missing";
  Board board("out/avg", "users");
  // A copy of the program that nobody may run, wherever the build directory lies.
  const std::string program = board.dir.file("tallymon");
  std::filesystem::copy_file(kTallymon, program);
  ASSERT_EQ(::chmod(program.c_str(), 0755), 0);
  make_directory(board.dir.file("out"));
  ASSERT_EQ(::chown(board.dir.file("out").c_str(), kNobody, kNobody), 0);
  ASSERT_EQ(::chmod(board.dir.file("users").c_str(), 0711), 0);
  ASSERT_EQ(::chmod(board.dir.file("users/USERS.DAT").c_str(), 0644), 0);
  const RedirectedRun run = run_redirected(
      "/usr/bin/setpriv", {"--reuid=65534", "--regid=65534", "--clear-groups", program},
      board.dir.path(), "");
  EXPECT_EQ(run.status, exited_with(75)) << run.error;
  EXPECT_TRUE(run.error.ends_with("tallymon: " + board.dir.file("users/users.dat") +
                                  ": Permission denied\n"))
      << run.error;
  EXPECT_EQ(list_names(board.dir.file("out")), std::vector<std::string>{});
}

// Waits for child `pid` for at most kPatience; one still running then is killed (and the wait
// status says so, which no assertion here accepts).
int wait_bounded(pid_t pid) {
  const auto limit = std::chrono::steady_clock::now() + kPatience;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > limit) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "the run did not end within " << kPatience.count() << " ms";
      return status;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return status;
}

// Runs tallymon in `dir` with its standard output a pipe whose reader has gone before the first
// byte and its standard error in `error_path`; returns the wait status.
int run_with_reader_gone(const std::string& dir, const std::string& error_path) {
  int pipe_ends[2];
  if (::pipe(pipe_ends) != 0) return -1;
  ::close(pipe_ends[0]);
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGPIPE, SIG_DFL);  // as a shell starts it
    const int error = ::open(error_path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int input = ::open("/dev/null", O_RDONLY);
    if (error < 0 || input < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
    ::dup2(input, 0);
    ::dup2(pipe_ends[1], 1);
    ::dup2(error, 2);
    ::execl(kTallymon.c_str(), kTallymon.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  ::close(pipe_ends[1]);
  return wait_bounded(pid);
}

// `tallymon | (exec 0<&-; true)`: the transcript's reader has gone; the bulletins are still
// completed, and the failed standard output is told as a full one is.
TEST(HostileObjects, TranscriptReaderGoneIsAFailedStandardOutput) {
  Board board;
  board.plant_old_bulletins();
  const std::string error_path = board.dir.file("error.txt");
  const int status = run_with_reader_gone(board.dir.path(), error_path);
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 61);
  EXPECT_EQ(read_file(error_path), "tallymon: standard output: Broken pipe\n");
  EXPECT_TRUE(read_file(board.dir.file("avg.ans")).ends_with(kDisplayCodeEnd));
  EXPECT_TRUE(read_file(board.dir.file("avg.asc")).ends_with(kPlainEnd));
  EXPECT_EQ(temporaries_in(board.dir.path()), std::vector<std::string>{});
}

// Waits until process `pid` ignores `signal_number` (as tallymon ignores SIGPIPE once it has
// started), or has ended; bounded by kPatience.
void wait_until_ignored(pid_t pid, int signal_number) {
  const auto limit = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < limit) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    bool ignored = false;
    bool ended = false;
    while (std::getline(status, line)) {
      if (line.starts_with("State:")) ended = line.find('Z') != std::string::npos;
      if (line.starts_with("SigIgn:"))
        ignored = (std::stoull(line.substr(7), nullptr, 16) >> (signal_number - 1) & 1) != 0;
    }
    if (ignored || ended) return;
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

// Signals whose default action ends the process, sent at random moments of a run: each run
// ends by the signal or normally, both bulletins are each old or new and never torn, and no
// temporary file is left. The moments come from a fixed seed; each run is bounded.
TEST(HostileObjects, EndingSignalsAtRandomMomentsLeaveOldOrNewBulletins) {
  const rlimit no_core{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);
  Board board;
  {
    std::ofstream out(board.dir.file("USERS.DAT"), std::ios::binary | std::ios::trunc);
    out << std::string(1567, '\0');
    const std::vector<User> users = some_users(1000);
    for (int i = 0; i < 20000; ++i) out << user_record(users[static_cast<std::size_t>(i % 1000)]);
  }
  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_redirected(kTallymon, {}, board.dir.path(), "").status, exited_with(0));
  const auto whole_run = std::chrono::steady_clock::now() - started;
  const std::string new_display_code = read_file(board.dir.file("avg.ans"));
  const std::string new_plain = read_file(board.dir.file("avg.asc"));

  const int kSignals[] = {SIGPIPE, SIGUSR1, SIGALRM, SIGXCPU};
  std::mt19937 moments(20261225);
  std::uniform_int_distribution<long long> share(0, 1200);  // per mille of a whole run
  for (int signal_number : kSignals) {
    SCOPED_TRACE(strsignal(signal_number));
    for (int round = 0; round < 10; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      board.plant_old_bulletins();
      const pid_t pid = ::fork();
      if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        if (null < 0 || ::chdir(board.dir.path().c_str()) != 0) ::_exit(126);
        for (int fd = 0; fd < 3; ++fd) ::dup2(null, fd);
        ::execl(kTallymon.c_str(), kTallymon.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
      }
      // SIGPIPE is sent once it is ignored: before that it ends any process.
      if (signal_number == SIGPIPE) wait_until_ignored(pid, SIGPIPE);
      std::this_thread::sleep_for(whole_run * share(moments) / 1000);
      ::kill(pid, signal_number);
      const int status = wait_bounded(pid);
      if (signal_number == SIGPIPE) {
        // Ignored: the run goes on to its normal end.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
      } else {
        EXPECT_TRUE((WIFSIGNALED(status) && WTERMSIG(status) == signal_number) ||
                    (WIFEXITED(status) && WEXITSTATUS(status) == 0))
            << status;
      }
      const std::string display_code = read_file(board.dir.file("avg.ans"));
      const std::string plain = read_file(board.dir.file("avg.asc"));
      EXPECT_TRUE(display_code == kOldDisplayCode || display_code == new_display_code);
      EXPECT_TRUE(plain == kOldPlain || plain == new_plain);
      // The plain bulletin is written after the display-code one.
      EXPECT_FALSE(plain == new_plain && display_code == kOldDisplayCode);
      EXPECT_EQ(temporaries_in(board.dir.path()), std::vector<std::string>{});
    }
  }
}

// The bulletin's access ACL and "user." attributes, as raw attributes.
struct Attributes {
  std::string acl;
  std::string user;
  bool operator==(const Attributes&) const = default;
};

std::optional<std::string> attribute(const std::string& path, const char* name) {
  char value[4096];
  const ssize_t n = ::getxattr(path.c_str(), name, value, sizeof value);
  if (n < 0) return std::nullopt;
  return std::string(value, static_cast<std::size_t>(n));
}

// What a bulletin carries is kept by its replacement, as cp -a keeps it: the ACL entry a web
// server reads it by, and a "user." attribute.
TEST(HostileObjects, AclAndUserAttributesAreKept) {
  Board board;
  board.plant_old_bulletins();
  const std::string bulletin = board.dir.file("avg.ans");
  if (std::system("command -v setfacl >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "setfacl is missing (Debian package acl)";
  if (::setxattr(bulletin.c_str(), "user.origin", "board", 5, 0) != 0)
    GTEST_SKIP() << "this file system keeps no user. attributes";
  if (std::system(("setfacl -m u:nobody:r '" + bulletin + "' 2>/dev/null").c_str()) != 0)
    GTEST_SKIP() << "this file system keeps no ACLs";
  const std::optional<std::string> acl = attribute(bulletin, "system.posix_acl_access");
  ASSERT_TRUE(acl.has_value());
  struct stat before {};
  ASSERT_EQ(::stat(bulletin.c_str(), &before), 0);

  const RedirectedRun run = run_redirected(kTallymon, {}, board.dir.path(), "");
  ASSERT_EQ(run.status, exited_with(0)) << run.error;
  struct stat after {};
  ASSERT_EQ(::stat(bulletin.c_str(), &after), 0);
  EXPECT_NE(after.st_ino, before.st_ino);
  EXPECT_TRUE(read_file(bulletin).ends_with(kDisplayCodeEnd));
  EXPECT_EQ(attribute(bulletin, "system.posix_acl_access"), acl);
  EXPECT_EQ(attribute(bulletin, "user.origin"), std::optional<std::string>("board"));
  EXPECT_EQ(after.st_mode & 07777, before.st_mode & 07777);
}

// Another run's live temporary file, whatever process id its name gives (here one that does
// not exist, as a run in another PID namespace may have), is left alone; an unlocked one goes.
TEST(HostileObjects, ALiveWritersTemporaryFileIsLeftAlone) {
  Board board;
  board.plant_old_bulletins();
  const std::string live = ".avg.ans.2147483646.00000000000a.tmp";
  const std::string dead = ".avg.ans.1.00000000000b.tmp";
  write_file(board.dir.file(live), "another run's");
  write_file(board.dir.file(dead), "a killed run's");
  LockHolder writer(board.dir.file(live));
  ASSERT_TRUE(writer.locked());
  const RedirectedRun run = run_redirected(kTallymon, {}, board.dir.path(), "");
  EXPECT_EQ(run.status, exited_with(0)) << run.error;
  EXPECT_EQ(temporaries_in(board.dir.path()), std::vector<std::string>{live});
  EXPECT_EQ(read_file(board.dir.file(live)), "another run's");
}

// Inputs that are a pipe, or a link to one, are looked at and refused without ever being
// opened: a pipe's writer would see a reader come and go, and a device's open may act.
TEST(HostileObjects, NoInputPipeIsOpened) {
  for (const char* input : {"tallymon.cfg", "USERS.DAT"}) {
    SCOPED_TRACE(input);
    Board board;
    const std::string pipe = board.dir.file("pipe");
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
    ::unlink(board.dir.file(input).c_str());
    ASSERT_EQ(::symlink("pipe", board.dir.file(input).c_str()), 0);
    OpenWatch watch(pipe);
    ASSERT_TRUE(watch.watching());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, std::vector<std::string>{"--check"}}) {
      const RedirectedRun run = run_redirected(kTallymon, args, board.dir.path(), "");
      EXPECT_EQ(run.status, exited_with(args.empty() ? 75 : 1)) << run.error;
      EXPECT_NE((run.error + run.output).find(board.dir.file(input) + ": not a regular file"),
                std::string::npos)
          << run.error << run.output;
      EXPECT_EQ(watch.opens(), 0);
    }
  }
}

// The check opens no bulletin: a pipe a reader waits on is not opened, so that reader never
// meets the end of file of an empty bulletin.
TEST(HostileObjects, TheCheckOpensNoBulletinPipe) {
  Board board;
  const std::string pipe = board.dir.file("avg.ans");
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const int reader = ::open(pipe.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(reader, 0);
  OpenWatch watch(pipe);
  ASSERT_TRUE(watch.watching());
  const RedirectedRun check = run_redirected(kTallymon, {"--check"}, board.dir.path(), "");
  EXPECT_EQ(check.status, exited_with(0)) << check.output;
  EXPECT_EQ(watch.opens(), 0);
  ::close(reader);
}

// The user file's size comes from its handle: a sparse user file of a terabyte (a few blocks on
// disk) is told at once, not read to its end.
TEST(HostileObjects, TheCheckTellsASparseUserFilesSizeAtOnce) {
  Board board;
  constexpr off_t kTerabyte = off_t{1} << 40;
  const int fd = ::open(board.dir.file("USERS.DAT").c_str(), O_WRONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, kTerabyte), 0) << "the test directory's file system";
  ::close(fd);
  const RedirectedRun check = run_redirected(kTallymon, {"--check"}, board.dir.path(), "");
  EXPECT_EQ(check.status, exited_with(1));
  // The three users before the empty records are counted, and the scan stops there.
  EXPECT_TRUE(check.output.ends_with("; 3 users would be counted\n")) << check.output;
  EXPECT_NE(check.output.find(board.dir.file("USERS.DAT") +
                              " is 1,099,511,627,776 bytes, not a whole number of 1,567-byte "
                              "records\n"),
            std::string::npos)
      << check.output;
}

}  // namespace
}  // namespace tally::testing
