// The real programs meeting faults from outside: a disk that fills up (a small tmpfs, where
// this test may mount one), signals that end tallyset in the middle of an answer, tallymon
// killed outright while it writes its bulletins, and a user file that another process changes
// while tallymon reads it.

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "support/address_sanitizer.h"
#include "support/temp_dir.h"
#include "tallymon_fixtures.h"
#include "terminal/pty_session.h"

namespace tally::testing {
namespace {

namespace fs = std::filesystem;

const std::string kTallymon = TALLYMON_PATH;
const std::string kTallyset = TALLYSET_PATH;
constexpr std::uintmax_t kPage = 4096;

const std::string kOldDisplayCode = "%CL|04|16\r\nan older display-code bulletin\r\n";
const std::string kOldPlain = "%CL\r\nan older plain bulletin\r\n";
const std::string kOldConfig = "Old BBS\r\nC:\\BBS\r\nold\r\nn\r\nn\r\n1, 2, 3, 4, 5, 6\r\n";
const std::string kAnswers = "My BBS\rC:\\BBS\rC:\\BBS\\AVG\ry\rn\r4\r14\r15\r7\r11\r1\r";
// The last lines of both bulletins when no pause code is asked for.
const std::string kDisplayCodeEnd = "|16|08Created by TALLYMON - by Varnholt\r\n";
const std::string kPlainEnd = "Created by TALLYMON - by Varnholt\r\n";

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

bool is_temporary_name(const std::string& name) {
  return name.front() == '.' && ends_with(name, ".tmp");
}

// A USERS.DAT of `count` users written record by record, so that a large one never sits in
// memory whole.
void write_user_file(const std::string& path, int count) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << std::string(1567, '\0');
  const std::vector<User> users = some_users(std::min(count, 1000));
  for (int i = 0; i < count; ++i) out << user_record(users[static_cast<std::size_t>(i % 1000)]);
  ASSERT_TRUE(out.good());
}

// A tmpfs of `pages` pages of 4096 bytes mounted at `path` for the life of the object.
class SmallDisk {
 public:
  SmallDisk(const std::string& path, std::uintmax_t pages) : path_(path) {
    const std::string size = std::to_string(pages * kPage);
    mounted_ = std::system(("mount -t tmpfs -o size=" + size + ",mode=0755 tmpfs '" + path_ +
                            "' 2>/dev/null")
                               .c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) (void)std::system(("umount '" + path_ + "'").c_str());
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;
  bool mounted() const { return mounted_; }

  // Takes every free page with a filler file, then gives `pages` of them back.
  void leave_free(std::uintmax_t pages) {
    const std::string filler = path_ + "/filler";
    {
      std::ofstream out(filler, std::ios::binary | std::ios::app);
      const std::string block(kPage, 'F');
      while (out.write(block.data(), static_cast<std::streamsize>(block.size())).flush()) {
      }
    }
    fs::resize_file(filler, fs::file_size(filler) / kPage * kPage - pages * kPage);
    ASSERT_EQ(fs::space(path_).available, pages * kPage);
  }
  // The names on the disk, the filler left out.
  std::vector<std::string> names() const {
    std::vector<std::string> all = list_names(path_);
    std::erase(all, "filler");
    return all;
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

class DiskFull : public ::testing::Test {
 protected:
  void SetUp() override {
    make_directory(disk_path_);
    disk_.emplace(disk_path_, 64);
    if (!disk_->mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (it needs root)";
  }
  void TearDown() override { disk_.reset(); }

  TempDir dir_;
  std::string disk_path_ = dir_.file("disk");
  std::optional<SmallDisk> disk_;
};

TEST_F(DiskFull, GeneratorKeepsEveryUnfinishedBulletinAsItWas) {
  // The generator reads in the roomy directory and writes its bulletins onto the small disk.
  ConfigLines config;
  config.pause_at_end = "n";
  config.output_base = disk_path_ + "/avg";
  write_file(dir_.file("tallymon.cfg"), config_text(config));
  write_file(dir_.file("USERS.DAT"), user_file(some_users(3)));

  // The same run with room to spare: what the finished display-code bulletin holds.
  TempDir roomy;
  config.output_base = "avg";
  write_file(roomy.file("tallymon.cfg"), config_text(config));
  write_file(roomy.file("USERS.DAT"), user_file(some_users(3)));
  ASSERT_EQ(run_redirected(kTallymon, {}, roomy.path(), "").status, exited_with(0));
  const std::string finished = read_file(roomy.file("avg.ans"));
  ASSERT_TRUE(ends_with(finished, kDisplayCodeEnd));
  const std::uintmax_t finished_pages = (finished.size() + kPage - 1) / kPage;

  struct Row {
    const char* what;
    bool old_display_code;      // an earlier display-code bulletin is on the disk
    std::uintmax_t free_pages;  // room left on the disk when the run starts
    bool display_code_done;     // the display-code bulletin is then the new one
    const char* shown_before;   // the console line the report follows
  };
  const std::vector<Row> rows = {
      {"no room at all", true, 0, false, "Writing ANSI output file....."},
      {"room for the display-code bulletin only", false, finished_pages, true,
       "Writing ASCII output file....."},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    for (const std::string& name : list_names(disk_path_)) fs::remove(disk_path_ + "/" + name);
    if (row.old_display_code) write_file(disk_path_ + "/avg.ans", kOldDisplayCode);
    write_file(disk_path_ + "/avg.asc", kOldPlain);
    disk_->leave_free(row.free_pages);

    const RedirectedRun run = run_redirected(kTallymon, {}, dir_.path(), "");
    EXPECT_EQ(run.status, exited_with(61));
    // The transcript ends with the last progress line; the report and the bulletin that found
    // the disk full are on standard error.
    EXPECT_TRUE(run.output.ends_with(std::string(row.shown_before) + "\n")) << run.output;
    EXPECT_TRUE(run.error.starts_with("Disk full in module TALLYMON at address ")) << run.error;
    const std::string bulletin = row.display_code_done ? "/avg.asc" : "/avg.ans";
    EXPECT_TRUE(
        run.error.ends_with("\ntallymon: " + disk_path_ + bulletin + ": No space left on device\n"))
        << run.error;
    if (row.display_code_done) {
      EXPECT_EQ(read_file(disk_path_ + "/avg.ans"), finished);
    } else {
      EXPECT_EQ(read_file(disk_path_ + "/avg.ans"), kOldDisplayCode);
    }
    EXPECT_EQ(read_file(disk_path_ + "/avg.asc"), kOldPlain);
    EXPECT_EQ(disk_->names(), (std::vector<std::string>{"avg.ans", "avg.asc"}));
  }
}

TEST_F(DiskFull, DialogKeepsThePreviousConfiguration) {
  write_file(disk_path_ + "/tallymon.cfg", kOldConfig);
  disk_->leave_free(0);
  const RedirectedRun run = run_redirected(kTallyset, {}, disk_path_, kAnswers);
  EXPECT_EQ(run.status, exited_with(61));
  // The transcript ends with the message (the empty rows below it are not in use); the report
  // is on standard error.
  EXPECT_TRUE(run.output.ends_with("Hang on, writing TALLYMON.CFG....\n")) << run.output;
  EXPECT_TRUE(run.error.starts_with("Disk full in module TALLYSET at address ")) << run.error;
  EXPECT_TRUE(
      run.error.ends_with("\ntallyset: " + disk_path_ + "/tallymon.cfg: No space left on device\n"))
      << run.error;
  EXPECT_EQ(read_file(disk_path_ + "/tallymon.cfg"), kOldConfig);
  EXPECT_EQ(disk_->names(), std::vector<std::string>{"tallymon.cfg"});
}

// tallyset ended by a signal while the operator is typing (a crash among them): the terminal is
// as it was before the program (colours, line wrap, cursor shape and visibility, echo and line
// input), the text stays on it, and no configuration file is written.
TEST(SignalledDialog, RestoresTheTerminalAndWritesNothing) {
  struct Row {
    const char* what;
    int signal_number;
    std::string answered;  // the answers given before
    const char* prompt;    // the question being answered
  };
  const std::string first_screen = "My BBS\rC:\\BBS\rC:\\BBS\\AVG\ry\rn\r";
  const std::vector<Row> rows = {
      {"SIGTERM in the first answer", SIGTERM, "", "Enter Your BBS Name : "},
      {"SIGHUP in the first answer", SIGHUP, "", "Enter Your BBS Name : "},
      {"SIGINT in the first answer", SIGINT, "", "Enter Your BBS Name : "},
      {"SIGTERM in a colour answer", SIGTERM, first_screen, "Input Color for the Border : "},
      {"SIGHUP in a colour answer", SIGHUP, first_screen, "Input Color for the Border : "},
      // Crashes give the terminal back the same way, then end with their signal.
      {"SIGABRT in the first answer", SIGABRT, "", "Enter Your BBS Name : "},
      {"SIGSEGV in a colour answer", SIGSEGV, first_screen, "Input Color for the Border : "},
      {"SIGBUS in the first answer", SIGBUS, "", "Enter Your BBS Name : "},
      {"SIGFPE in the first answer", SIGFPE, "", "Enter Your BBS Name : "},
      {"SIGILL in the first answer", SIGILL, "", "Enter Your BBS Name : "},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    write_file(dir.file("tallymon.cfg"), kOldConfig);
    PtyOptions options;
    options.program = kTallyset;
    options.working_directory = dir.path();
    PtySession session(options);
    // The screen's rows are read without their trailing blanks.
    ASSERT_TRUE(session.wait_for_text("Enter Your BBS Name :"));
    session.send(row.answered);
    const std::string prompt = row.prompt;
    ASSERT_TRUE(session.wait_for_text(prompt.substr(0, prompt.size() - 1)));
    session.send("In th");
    ASSERT_TRUE(session.wait_for_text(std::string(row.prompt) + "In th"));

    session.signal(row.signal_number);
    const std::optional<ExitStatus> status = session.wait_exit();
    ASSERT_TRUE(status.has_value());
    EXPECT_EQ(*status, killed_by(row.signal_number)) << describe(*status);

    const VtermScreen& screen = session.screen();
    EXPECT_TRUE(session.autowrap());
    EXPECT_TRUE(screen.pen_is_default());
    EXPECT_TRUE(screen.cursor_visible());
    EXPECT_EQ(screen.cursor_shape(), 1);  // the terminal's own blinking block
    EXPECT_TRUE(screen.cursor_blinking());
    EXPECT_FALSE(screen.alternate_screen_used());
    EXPECT_TRUE(session.wait_for_text(std::string(row.prompt) + "In th"));
    const TerminalSettings settings = session.terminal_settings();
    EXPECT_TRUE(settings.echo);
    EXPECT_TRUE(settings.canonical);
    EXPECT_TRUE(settings.signals);

    EXPECT_EQ(read_file(dir.file("tallymon.cfg")), kOldConfig);
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"tallymon.cfg"});
  }
}

// tallymon started without a terminal (so that no key prompt waits) in `dir`.
PtyOptions generator_in(const std::string& dir) {
  PtyOptions options;
  options.program = kTallymon;
  options.working_directory = dir;
  options.standard_input = "";
  options.capture_output = true;
  options.capture_error = true;
  return options;
}

// Each signal that ends a program, SIGKILL included, again and again at moments spread over a
// whole run and, every other round, soon after the display-code bulletin has begun: whenever it
// lands, each bulletin is either the previous one or the finished new one, never a part of it,
// the plain bulletin is never new while the display-code one is old, and no other file is left
// on the disk. Long colour texts and a long name make both bulletins many write requests long.
TEST(KilledGenerator, BulletinsAreOldOrNewNeverTornAndNothingIsLeft) {
  TempDir dir;
  const std::string disk_path = dir.file("disk");
  make_directory(disk_path);
  SmallDisk disk(disk_path, 2048);
  if (!disk.mounted()) GTEST_SKIP() << "no tmpfs can be mounted here (it needs root)";
  const rlimit no_core{0, 0};
  ASSERT_EQ(::setrlimit(RLIMIT_CORE, &no_core), 0);  // SIGQUIT leaves no core file either

  ConfigLines config;
  config.bbs_name = std::string(30000, 'N');
  config.pause_at_end = "n";
  config.users_dir = dir.path();
  config.output_base = disk_path + "/avg";
  const std::string long_color(20000, '1');
  config.colors = long_color + ", " + long_color + ", " + long_color + ", " + long_color + ", " +
                  long_color + ", 1";
  write_file(dir.file("tallymon.cfg"), config_text(config));
  write_user_file(dir.file("USERS.DAT"), 20000);

  const auto started = std::chrono::steady_clock::now();
  ASSERT_EQ(run_redirected(kTallymon, {}, dir.path(), "").status, exited_with(0));
  const auto whole_run = std::chrono::steady_clock::now() - started;
  const std::string new_display_code = read_file(disk_path + "/avg.ans");
  const std::string new_plain = read_file(disk_path + "/avg.asc");
  ASSERT_TRUE(ends_with(new_display_code, kDisplayCodeEnd));
  ASSERT_TRUE(ends_with(new_plain, kPlainEnd));
  ASSERT_GT(new_plain.size(), 50 * 512u);
  // How long the bulletins take, from the moment the disk begins to fill (an unnamed temporary
  // file shows no name, only the room it takes).
  const auto writing_begun = [&disk_path](PtySession& session, std::uintmax_t room) {
    while (fs::space(disk_path).available >= room) {
      if (session.wait_exit(std::chrono::milliseconds(0))) return false;
    }
    return true;
  };
  const auto old_bulletins = [&disk_path] {
    write_file(disk_path + "/avg.ans", kOldDisplayCode);
    write_file(disk_path + "/avg.asc", kOldPlain);
    return fs::space(disk_path).available;
  };
  std::chrono::steady_clock::duration writing_time{};
  {
    const std::uintmax_t room = old_bulletins();
    PtySession session(generator_in(dir.path()));
    ASSERT_TRUE(writing_begun(session, room));
    const auto begun = std::chrono::steady_clock::now();
    ASSERT_EQ(session.wait_exit(), exited_with(0));
    writing_time = std::chrono::steady_clock::now() - begun;
  }

  struct Row {
    const char* name;
    int signal_number;
  };
  const Row rows[] = {{"SIGTERM", SIGTERM},
                      {"SIGHUP", SIGHUP},
                      {"SIGINT", SIGINT},
                      {"SIGQUIT", SIGQUIT},
                      {"SIGKILL", SIGKILL}};
  std::mt19937 moments(20240715);
  std::uniform_int_distribution<long long> share(0, 1100);  // per mille of a whole run
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    int killed = 0;
    int old_both = 0;
    int new_display_code_only = 0;
    int new_both = 0;
    int left = 0;
    for (int round = 0; round < 12; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      const std::uintmax_t room = old_bulletins();
      {
        PtySession session(generator_in(dir.path()));
        if (round % 2 == 1) {
          writing_begun(session, room);
          std::this_thread::sleep_for(writing_time * share(moments) / 1000);
        } else {
          std::this_thread::sleep_for(whole_run * share(moments) / 1000);
        }
        session.signal(row.signal_number);
        const std::optional<ExitStatus> status = session.wait_exit();
        ASSERT_TRUE(status.has_value());
        EXPECT_TRUE(*status == killed_by(row.signal_number) || *status == exited_with(0))
            << describe(*status);
        killed += *status == killed_by(row.signal_number);
      }
      const std::string display_code = read_file(disk_path + "/avg.ans");
      const std::string plain = read_file(disk_path + "/avg.asc");
      EXPECT_TRUE(display_code == kOldDisplayCode || display_code == new_display_code)
          << "a display-code bulletin of " << display_code.size() << " bytes";
      EXPECT_TRUE(plain == kOldPlain || plain == new_plain)
          << "a plain bulletin of " << plain.size() << " bytes";
      if (plain == new_plain) {
        EXPECT_EQ(display_code, new_display_code);
      }
      old_both += display_code == kOldDisplayCode;
      new_display_code_only += display_code == new_display_code && plain == kOldPlain;
      new_both += plain == new_plain;
      for (const std::string& name : disk.names()) {
        if (name == "avg.ans" || name == "avg.asc") continue;
        // Only SIGKILL between naming the finished file and its rename could leave a name;
        // the next run removes it.
        EXPECT_EQ(row.signal_number, SIGKILL) << name;
        EXPECT_TRUE(is_temporary_name(name)) << name;
        ++left;
      }
    }
    // A run after the kills leaves the targets alone on the disk.
    ASSERT_EQ(run_redirected(kTallymon, {}, dir.path(), "").status, exited_with(0));
    EXPECT_EQ(disk.names(), (std::vector<std::string>{"avg.ans", "avg.asc"}));
    std::cout << row.name << ": 12 rounds, " << killed << " killed (" << old_both
              << " before the display-code bulletin was finished, " << new_display_code_only
              << " between the two, " << new_both << " after both); files left: " << left << "\n";
  }
}

// As root: another user (nobody) puts links to a file of root's into the sticky directory that
// anyone may write where tallymon writes its bulletins, and takes them away again, as fast as
// it can, while tallymon runs again and again. A link is never followed: the run either writes
// the bulletins or finds a link and ends with 75, and the file the links point at never changes.
TEST(ReplacementRace, LinksOfAnotherUserAreNeverFollowed) {
  if (::geteuid() != 0) GTEST_SKIP() << "the race needs root, to run the other user's process";
  if (std::system("setpriv --version >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "setpriv is not installed";
  TempDir dir;
  ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);  // the other user may pass through
  const std::string shared = dir.file("shared");
  make_directory(shared);
  ASSERT_EQ(::chmod(shared.c_str(), 01777), 0);
  const std::string victim = dir.file("victim");
  const std::string precious = "root's own file\n";
  write_file(victim, precious);
  ASSERT_EQ(::chmod(victim.c_str(), 0644), 0);
  ConfigLines config;
  config.pause_at_end = "n";
  config.users_dir = dir.path();
  config.output_base = shared + "/avg";
  write_file(dir.file("tallymon.cfg"), config_text(config));
  write_file(dir.file("USERS.DAT"), user_file(some_users(3)));

  const std::string loop = "while :; do ln -s " + victim + " " + shared + "/avg.ans; ln -s " +
                           victim + " " + shared + "/avg.asc; rm -f " + shared + "/avg.ans " +
                           shared + "/avg.asc; done 2>/dev/null";
  const pid_t attacker = ::fork();
  ASSERT_GE(attacker, 0);
  if (attacker == 0) {
    ::setsid();
    ::execlp("setpriv", "setpriv", "--reuid=65534", "--regid=65534", "--clear-groups", "/bin/sh",
             "-c", loop.c_str(), static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int attempts = 0;
  int refused = 0;
  int written = 0;
  int wins = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(25);
  for (; attempts < 2000 && std::chrono::steady_clock::now() < until; ++attempts) {
    // The names are free again for the other user's links, as for a first run.
    ::unlink((shared + "/avg.ans").c_str());
    ::unlink((shared + "/avg.asc").c_str());
    const RedirectedRun run = run_redirected(kTallymon, {}, dir.path(), "");
    if (run.status == exited_with(0)) {
      ++written;
    } else {
      EXPECT_EQ(run.status, exited_with(75)) << run.output;
      ++refused;
    }
    if (read_file(victim) != precious) {
      ++wins;
      write_file(victim, precious);
    }
  }
  int attacker_status = 0;
  const bool attacker_ran = ::waitpid(attacker, &attacker_status, WNOHANG) == 0;
  ::kill(-attacker, SIGKILL);
  ::waitpid(attacker, &attacker_status, 0);
  EXPECT_TRUE(attacker_ran) << "the other user's process ended early";
  EXPECT_EQ(wins, 0);
  EXPECT_GT(attempts, 100);
  struct stat st {};
  ASSERT_EQ(::stat(victim.c_str(), &st), 0);
  EXPECT_EQ(st.st_uid, 0u);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  std::cout << "race: " << attempts << " runs, " << written << " wrote the bulletins, " << refused
            << " found a link and ended with 75; wins of the other user: " << wins << "\n";
}

// A file-size limit makes the write fail instead of ending the program: "Disk full", status
// 61, the old bulletins kept and nothing left behind.
TEST(FileSizeLimit, IsReportedAsDiskFull) {
  TempDir dir;
  write_generator_inputs(dir);
  write_file(dir.file("avg.ans"), kOldDisplayCode);
  write_file(dir.file("avg.asc"), kOldPlain);
  // 512 bytes at most: the first block of the display-code bulletin fits, the second not.
  const RedirectedRun run =
      run_redirected("/bin/sh", {"-c", "ulimit -f 1 && exec \"$0\"", kTallymon}, dir.path(), "");
  EXPECT_EQ(run.status, exited_with(61)) << run.error;
  EXPECT_TRUE(run.output.ends_with("Writing ANSI output file.....\n")) << run.output;
  // The write failed on the temporary file; the line names the bulletin it was to replace.
  EXPECT_TRUE(run.error.starts_with("Disk full in module TALLYMON at address ")) << run.error;
  EXPECT_TRUE(run.error.ends_with("\ntallymon: " + dir.file("avg.ans") + ": File too large\n"))
      << run.error;
  EXPECT_EQ(read_file(dir.file("avg.ans")), kOldDisplayCode);
  EXPECT_EQ(read_file(dir.file("avg.asc")), kOldPlain);
  EXPECT_EQ(list_names(dir.path()),
            (std::vector<std::string>{"USERS.DAT", "avg.ans", "avg.asc", "tallymon.cfg"}));
}

// A configuration value larger than the memory the process may take: "Out of memory" through
// the error end, with its report and status 7, and the old bulletins kept.
TEST(OutOfMemory, HugeConfigurationValueIsReported) {
#ifdef TALLY_TEST_ADDRESS_SANITIZER
  GTEST_SKIP() << "the address sanitizer reserves more address space than the limit allows";
#endif
  TempDir dir;
  ConfigLines config;
  config.bbs_name = std::string(48u << 20, 'N');
  write_generator_inputs(dir, std::move(config));  // the test's copy of the value is freed
  write_file(dir.file("avg.ans"), kOldDisplayCode);
  // 60 MB of address space: the program runs, the value does not fit.
  const RedirectedRun run = run_redirected(
      "/bin/sh", {"-c", "ulimit -v 60000 && exec \"$0\"", kTallymon}, dir.path(), "");
  EXPECT_EQ(run.status, exited_with(7)) << run.error;
  EXPECT_TRUE(run.output.ends_with("Reading config file....\n")) << run.output;
  EXPECT_TRUE(run.error.starts_with("Out of memory in module TALLYMON at address ")) << run.error;
  EXPECT_TRUE(run.error.ends_with("\ntallymon: Out of memory\n")) << run.error;
  EXPECT_EQ(read_file(dir.file("avg.ans")), kOldDisplayCode);
  EXPECT_EQ(list_names(dir.path()),
            (std::vector<std::string>{"USERS.DAT", "avg.ans", "tallymon.cfg"}));
}

// A pipe that nobody reads as the display-code bulletin: "Device unavailable" at once, not a
// run that waits for ever.
TEST(PipeAsBulletin, WithoutReaderIsDeviceUnavailable) {
  TempDir dir;
  write_generator_inputs(dir);
  ASSERT_EQ(::mkfifo(dir.file("avg.ans").c_str(), 0644), 0);
  write_file(dir.file("avg.asc"), kOldPlain);
  const RedirectedRun run =
      run_redirected(kTallymon, {}, dir.path(), "", std::chrono::milliseconds(10000));
  ASSERT_TRUE(run.status.has_value()) << "still waiting for a reader";
  EXPECT_EQ(*run.status, exited_with(68)) << run.error;
  EXPECT_TRUE(run.error.starts_with("Device unavailable in module TALLYMON at address "))
      << run.error;
  EXPECT_EQ(read_file(dir.file("avg.asc")), kOldPlain);
  EXPECT_EQ(list_names(dir.path()),
            (std::vector<std::string>{"USERS.DAT", "avg.ans", "avg.asc", "tallymon.cfg"}));
}

// Another process appends to USERS.DAT, or cuts it, again and again while tallymon reads it:
// the run ends normally with both bulletins whole, or with the "Overflow" of a scan that found
// no user, never with a crash.
TEST(ChangingUserFile, AppendedOrCutWhileReadEndsCleanly) {
  struct Row {
    const char* what;
    void (*change)(const std::string& path, int step);
  };
  const std::vector<Row> rows = {
      {"records appended",
       [](const std::string& path, int step) {
         std::ofstream out(path, std::ios::binary | std::ios::app);
         out << user_record(some_users(1 + step % 50).back());
       }},
      {"cut to nothing, then grown with zero bytes",
       [](const std::string& path, int step) {
         fs::resize_file(path, step % 2 == 0 ? 0 : 3000u * 1567);
       }},
      {"cut in the middle of a record, shorter and shorter",
       [](const std::string& path, int step) {
         const std::uintmax_t size = fs::file_size(path);
         const std::uintmax_t cut = 1567 * (1 + step % 40) + 700;
         if (size > cut + 1567) fs::resize_file(path, size - cut);
       }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    ConfigLines config;
    config.pause_at_end = "n";
    config.output_base = "avg";
    write_file(dir.file("tallymon.cfg"), config_text(config));
    write_user_file(dir.file("pristine.dat"), 6000);
    int changes = 0;
    for (int round = 0; round < 5; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      fs::copy_file(dir.file("pristine.dat"), dir.file("USERS.DAT"),
                    fs::copy_options::overwrite_existing);
      std::error_code no_bulletins;
      fs::remove(dir.file("avg.ans"), no_bulletins);
      fs::remove(dir.file("avg.asc"), no_bulletins);
      PtySession session(generator_in(dir.path()));
      std::optional<ExitStatus> status;
      for (int step = 0; !status; ++step, ++changes) {
        row.change(dir.file("USERS.DAT"), step);
        status = session.wait_exit(std::chrono::milliseconds(0));
      }
      ASSERT_TRUE(status->exited) << describe(*status);
      if (status->code == 0) {
        EXPECT_TRUE(ends_with(read_file(dir.file("avg.ans")), kDisplayCodeEnd));
        EXPECT_TRUE(ends_with(read_file(dir.file("avg.asc")), kPlainEnd));
      } else {
        EXPECT_EQ(status->code, 6) << session.captured_error();
        EXPECT_TRUE(session.captured_error().starts_with("Overflow in module TALLYMON at address "))
            << session.captured_error();
        EXPECT_FALSE(file_exists(dir.file("avg.ans")));
      }
    }
    std::cout << row.what << ": " << changes << " changes during 5 runs\n";
  }
}

}  // namespace
}  // namespace tally::testing
