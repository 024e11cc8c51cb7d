// Replacing an output file on real files: symbolic links in a directory that others may write,
// the owner, group and permission bits the new file takes, loops of links, temporary files that
// killed runs left behind, and the named temporary files the signal handlers remove.
// (Races against another user and kill loops of the real programs: program_faults_terminal_test.)

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string>
#include <vector>

#include "shared/file_channels.h"
#include "shared/runtime_errors.h"
#include "shared/terminal.h"
#include "support/error_of.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::error_of;
using testing::list_names;
using testing::make_directory;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr uid_t kNobody = 65534;

class FileReplacement : public ::testing::Test {
 protected:
  void write_all(int number, const std::string& bytes) {
    for (char c : bytes) write_channel_byte(files, number, static_cast<std::uint8_t>(c));
  }
  // Writes `bytes` to `name` through channel 1 and commits it; returns the error number.
  int replace(const std::string& name, const std::string& bytes) {
    return error_of([&] {
      open_file_channel(files, name, 1, kNoRecordLength, ChannelMode::sequential_output);
      write_all(1, bytes);
      close_all_channels(files);
    });
  }

  TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  ChannelTable files{native_file_system()};
};

// The kernel's rule for sticky directories that anyone may write, applied to every link the
// file layer follows: a link there leads on only when it belongs to the caller or to the
// directory's owner.
TEST_F(FileReplacement, LinksInASharedStickyDirectory) {
  if (::geteuid() != 0) GTEST_SKIP() << "links of another user can only be planted as root";
  make_directory(dir.file("private"));
  write_file(dir.file("private/victim"), "precious");
  struct Row {
    const char* what;
    uid_t directory_owner;
    uid_t link_owner;
    const char* name;  // written through
    bool followed;
  };
  const std::vector<Row> rows = {
      {"another user's link", 0, kNobody, "shared/avg.ans", false},
      {"the caller's own link", 0, 0, "shared/avg.ans", true},
      {"the directory owner's link", kNobody, kNobody, "shared/avg.ans", true},
      {"another user's link to a directory on the way", 0, kNobody, "shared/avg.ans/victim", false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir.file("private/victim"), "precious");
    make_directory(dir.file("shared"));
    ASSERT_EQ(::chown(dir.file("shared").c_str(), row.directory_owner, row.directory_owner), 0);
    ASSERT_EQ(::chmod(dir.file("shared").c_str(), 01777), 0);
    const std::string pointee = std::string(row.name).ends_with("victim")
                                    ? dir.file("private")
                                    : dir.file("private/victim");
    ASSERT_EQ(::symlink(pointee.c_str(), dir.file("shared/avg.ans").c_str()), 0);
    ASSERT_EQ(::lchown(dir.file("shared/avg.ans").c_str(), row.link_owner, row.link_owner), 0);

    const int error = replace(row.name, "overwritten");
    EXPECT_EQ(error, row.followed ? 0 : error::path_file_access_error);
    EXPECT_EQ(read_file(dir.file("private/victim")), row.followed ? "overwritten" : "precious");
    EXPECT_EQ(list_names(dir.file("shared")), std::vector<std::string>{"avg.ans"});
    EXPECT_EQ(list_names(dir.file("private")), std::vector<std::string>{"victim"});
    EXPECT_FALSE(any_channel_open(files));
    ::unlink(dir.file("shared/avg.ans").c_str());
    ::rmdir(dir.file("shared").c_str());
  }
}

TEST_F(FileReplacement, LoopOfLinksIsAnAccessError) {
  ASSERT_EQ(::symlink("b.ans", dir.file("a.ans").c_str()), 0);
  ASSERT_EQ(::symlink("a.ans", dir.file("b.ans").c_str()), 0);
  ASSERT_EQ(::symlink("loop/x", dir.file("loop").c_str()), 0);
  for (const char* name : {"a.ans", "loop/avg.ans"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(replace(name, "new"), error::path_file_access_error);
    EXPECT_EQ(error_of([&] {
                open_file_channel(files, name, 2, kNoRecordLength, ChannelMode::sequential_input);
              }),
              error::path_file_access_error);
    EXPECT_FALSE(any_channel_open(files));
  }
  EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.ans", "b.ans", "loop"}));
}

// The new file takes the old one's owner and group and its permission bits without
// set-user-ID, set-group-ID and sticky; until the commit the temporary file is the owner's
// alone.
TEST_F(FileReplacement, OwnerGroupAndBitsAreKept) {
  struct Row {
    const char* what;
    mode_t old_bits;
    bool other_owner;  // as root: the old file belongs to another user and group
    mode_t new_bits;
  };
  const std::vector<Row> rows = {
      {"ordinary bits", 0640, false, 0640},
      {"set-user-ID, set-group-ID and sticky dropped", 07777, false, 0777},
      {"another user's file keeps its owner", 04755, true, 0755},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.other_owner && ::geteuid() != 0) continue;  // only root may give a file away
    const std::string target = dir.file("avg.ans");
    write_file(target, "old");
    if (row.other_owner) {
      ASSERT_EQ(::chown(target.c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chmod(target.c_str(), row.old_bits), 0);
    struct stat before {};
    ASSERT_EQ(::stat(target.c_str(), &before), 0);

    open_file_channel(files, "avg.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
    write_all(1, "new");
    struct stat writing {};
    ASSERT_EQ(::fstat(find_channel(files, 1)->handle, &writing), 0);
    EXPECT_EQ(writing.st_mode & 07777, 0600u);
    close_all_channels(files);

    struct stat after {};
    ASSERT_EQ(::stat(target.c_str(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino);  // replaced, not written in place
    EXPECT_EQ(after.st_mode & 07777, row.new_bits);
    EXPECT_EQ(after.st_uid, before.st_uid);
    EXPECT_EQ(after.st_gid, before.st_gid);
    EXPECT_EQ(read_file(target), "new");
  }
}

TEST_F(FileReplacement, OtherHardLinksKeepTheOldContents) {
  write_file(dir.file("avg.ans"), "old");
  ASSERT_EQ(::link(dir.file("avg.ans").c_str(), dir.file("copy.ans").c_str()), 0);
  EXPECT_EQ(replace("avg.ans", "new"), 0);
  EXPECT_EQ(read_file(dir.file("avg.ans")), "new");
  EXPECT_EQ(read_file(dir.file("copy.ans")), "old");
}

// A process that has ended and has not come back.
pid_t ended_process() {
  const pid_t pid = ::fork();
  if (pid == 0) ::_exit(0);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return pid;
}

TEST_F(FileReplacement, TemporaryFilesOfEndedRunsAreRemoved) {
  write_file(dir.file("avg.ans"), "old");
  const std::string dead = ".avg.ans." + std::to_string(ended_process()) + ".0123456789ab.tmp";
  const std::vector<std::string> kept = {
      ".avg.ans.1.0123456789ab.tmp",                                        // process 1 runs
      ".avg.asc." + std::to_string(ended_process()) + ".0123456789ab.tmp",  // another target's
      ".avg.ans.notapid.tmp",                                               // not a temporary name
  };
  write_file(dir.file(dead), "left by a killed run");
  for (const std::string& name : kept) write_file(dir.file(name), "not ours to remove");
  EXPECT_EQ(replace("avg.ans", "new"), 0);
  std::vector<std::string> expected = kept;
  expected.push_back("avg.ans");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_names(dir.path()), expected);
}

// Where the file system has no unnamed files, the named temporary file of an open channel is
// removed by the handler of each signal that ends the program.
TEST_F(FileReplacement, SignalHandlersRemoveNamedTemporaryFiles) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT}) {
    SCOPED_TRACE(signal_number);
    write_file(dir.file("avg.ans"), "old");
    const pid_t child = ::fork();
    if (child == 0) {
      const rlimit no_core{0, 0};
      ::setrlimit(RLIMIT_CORE, &no_core);
      testing::ScriptedFileSystem fs;
      fs.fail(testing::FsCall::create_temporary, EOPNOTSUPP);
      ChannelTable table(fs);
      open_file_channel(table, "avg.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
      for (int i = 0; i < 2000; ++i) write_channel_byte(table, 1, 'x');
      // The named file is there now.
      if (list_names(dir.path()).size() != 2) ::_exit(3);
      TerminalRestore restore;
      restore.enter(TerminalModes{});
      ::raise(signal_number);
      ::_exit(4);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status)) << "exit status " << WEXITSTATUS(status);
    EXPECT_EQ(WTERMSIG(status), signal_number);
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"avg.ans"});
    EXPECT_EQ(read_file(dir.file("avg.ans")), "old");
  }
}

// A pipe nobody reads is refused at once; a device is written where it is.
TEST_F(FileReplacement, TargetsThatAreNotRegularFiles) {
  ASSERT_EQ(::mkfifo(dir.file("pipe.ans").c_str(), 0644), 0);
  EXPECT_EQ(replace("pipe.ans", "new"), error::device_unavailable);
  EXPECT_FALSE(any_channel_open(files));

  const int reader = ::open(dir.file("pipe.ans").c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(reader, 0);
  EXPECT_EQ(replace("pipe.ans", "through the pipe"), 0);
  char got[64] = {};
  EXPECT_EQ(::read(reader, got, sizeof got), 16);
  EXPECT_EQ(std::string(got), "through the pipe");
  ::close(reader);

  EXPECT_EQ(replace("/dev/null", std::string(700, 'x')), 0);
  struct stat st {};
  ASSERT_EQ(::stat("/dev/null", &st), 0);
  EXPECT_TRUE(S_ISCHR(st.st_mode));
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"pipe.ans"});
}

}  // namespace
}  // namespace tally
