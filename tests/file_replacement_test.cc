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
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "shared/file_channels.h"
#include "shared/runtime_errors.h"
#include "shared/terminal_posix.h"
#include "support/error_of.h"
#include "support/lock_holder.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::error_of;
using testing::list_names;
using testing::LockHolder;
using testing::make_directory;
using testing::read_file;
using testing::TempDir;
using testing::write_file;

constexpr uid_t kNobody = 65534;

class FileReplacement : public ::testing::Test {
 protected:
  void write_all(int number, const std::string& bytes) {
    write_channel_bytes(files, number, bytes);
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
  ChannelTable files{testing::real_files()};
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
      // Allowed by the sticky rule, but it leads from the user's link to root's directories.
      {"the directory owner's link", kNobody, kNobody, "shared/avg.ans", false},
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

// Safe transitions along the walk to the target: from a directory or link of an owner other
// than root only to an entry of the same owner. The board's account (here nobody) owns the
// board's directory.
TEST_F(FileReplacement, LinksAndDirectoriesOnlyLeadToTheirOwnersEntries) {
  if (::geteuid() != 0) GTEST_SKIP() << "objects of another user can only be made as root";
  const std::string board = dir.file("board");
  struct Row {
    const char* what;
    const char* link_target;  // of board/avg.ans, owned by the board's account; "": no link
    bool root_owned_dir;      // board/rootdir is root's, and the name is board/rootdir/avg.ans
    int error;
    std::string refusal;  // the line's text after the path
  };
  const std::vector<Row> rows = {
      {"the board's relative link to its own file", "real.ans", false, 0, ""},
      {"a bulletin root's last run made in the board's directory", "", false, 0, ""},
      {"the board's absolute link leads through root's directories", "@", false,
       error::path_file_access_error,
       "unsafe link: " + board + "/avg.ans (owner nobody) points to " + board +
           "/real.ans (owner root)"},
      {"the board's relative link out of its directory", "../victim", false,
       error::path_file_access_error,
       "unsafe link: " + board + "/avg.ans (owner nobody) points to ../victim (owner root)"},
      {"root's directory in the board's directory", "", true, error::path_file_access_error,
       "unsafe path: " + board + " (owner nobody) holds " + board + "/rootdir (owner root)"},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    write_file(dir.file("victim"), "precious");
    make_directory(board);
    write_file(board + "/real.ans", "old");
    ASSERT_EQ(::chown((board + "/real.ans").c_str(), kNobody, kNobody), 0);
    std::string name = "board/avg.ans";
    if (row.root_owned_dir) {
      make_directory(board + "/rootdir");
      name = "board/rootdir/avg.ans";
    } else if (std::string(row.link_target).empty()) {
      write_file(board + "/avg.ans", "old");
    } else {
      const std::string target =
          std::string(row.link_target) == "@" ? board + "/real.ans" : row.link_target;
      ASSERT_EQ(::symlink(target.c_str(), (board + "/avg.ans").c_str()), 0);
      ASSERT_EQ(::lchown((board + "/avg.ans").c_str(), kNobody, kNobody), 0);
    }
    ASSERT_EQ(::chown(board.c_str(), kNobody, kNobody), 0);

    std::string cause;
    const int error = error_of([&] {
      try {
        open_file_channel(files, name, 1, kNoRecordLength, ChannelMode::sequential_output);
        write_all(1, "new");
        close_all_channels(files);
      } catch (const RuntimeError& failure) {
        cause = error_cause_line("tallymon", failure);
        throw;
      }
    });
    EXPECT_EQ(error, row.error);
    EXPECT_EQ(read_file(dir.file("victim")), "precious");
    if (row.error == 0) {
      EXPECT_EQ(read_file(std::string(row.link_target).empty() ? board + "/avg.ans"
                                                               : board + "/real.ans"),
                "new");
    } else {
      EXPECT_EQ(cause, "tallymon: " + dir.file(name) + ": " + row.refusal);
      EXPECT_EQ(read_file(board + "/real.ans"), "old");
    }
    EXPECT_FALSE(any_channel_open(files));
    std::filesystem::remove_all(board);
  }
}

pid_t ended_process();

// The file system's calls on the commit path, in order.
std::vector<testing::FsCall> commit_calls(const std::vector<testing::FsCall>& calls) {
  using testing::FsCall;
  std::vector<FsCall> out;
  for (FsCall call : calls) {
    if (call == FsCall::set_owner || call == FsCall::set_permissions || call == FsCall::sync ||
        call == FsCall::rename_in)
      out.push_back(call);
  }
  return out;
}

// The second bulletin, opened after the first is committed in the same directory, is neither
// walked to nor listed again: the first one's directory handle and listing serve it. The old
// file's owner, group and bits are set before the file's sync, which makes them durable too.
TEST_F(FileReplacement, SecondOutputInTheSameDirectoryUsesTheHeldDirectory) {
  make_directory(dir.file("text"));
  write_file(dir.file("text/avg.ans"), "old");
  write_file(dir.file("text/avg.asc"), "old");
  const std::string stale = ".avg.asc." + std::to_string(ended_process()) + ".0123456789ab.tmp";
  write_file(dir.file("text/" + stale), "left by a killed run");
  testing::ScriptedFileSystem fs;
  ChannelTable table(fs);
  for (const char* name : {"text/avg.ans", "text/avg.asc"}) {
    open_file_channel(table, name, 1, kNoRecordLength, ChannelMode::sequential_output);
    write_channel_bytes(table, 1, std::string("new"));
    close_all_channels(table);
  }
  EXPECT_EQ(fs.count(testing::FsCall::find_output_target), 1);
  EXPECT_EQ(fs.count(testing::FsCall::find_output_target_in), 1);
  EXPECT_EQ(fs.count(testing::FsCall::list_in), 1);
  EXPECT_EQ(read_file(dir.file("text/avg.ans")), "new");
  EXPECT_EQ(read_file(dir.file("text/avg.asc")), "new");
  EXPECT_EQ(list_names(dir.file("text")), (std::vector<std::string>{"avg.ans", "avg.asc"}));
  using testing::FsCall;
  const std::vector<FsCall> one = {FsCall::set_owner, FsCall::set_permissions, FsCall::sync,
                                   FsCall::rename_in};
  std::vector<FsCall> both = one;
  both.insert(both.end(), one.begin(), one.end());
  EXPECT_EQ(commit_calls(fs.calls()), both);

  // A directory replaced in between no longer serves: the path is walked again.
  std::filesystem::rename(dir.file("text"), dir.file("old-text"));
  make_directory(dir.file("text"));
  open_file_channel(table, "text/avg.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  write_channel_bytes(table, 1, "x");
  close_all_channels(table);
  EXPECT_EQ(fs.count(testing::FsCall::find_output_target), 2);
  EXPECT_EQ(read_file(dir.file("text/avg.ans")), "x");
  EXPECT_EQ(read_file(dir.file("old-text/avg.ans")), "new");
}

// A named temporary file's slot is forgotten when its directory's handle is closed, so that the
// signal handlers never remove a name in another directory that got the same handle number.
TEST_F(FileReplacement, ClosedDirectoryForgetsItsTemporaryFiles) {
  make_directory(dir.file("a"));
  make_directory(dir.file("b"));
  {
    testing::ScriptedFileSystem fs;
    fs.fail(testing::FsCall::create_temporary, EOPNOTSUPP);  // a named temporary file
    fs.fail(testing::FsCall::remove_in, EIO);                // which the discard leaves
    ChannelTable table(fs);
    open_file_channel(table, "a/avg.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  }  // the discard closes the directory's handle
  const std::vector<std::string> left = testing::list_names(dir.file("a"));
  ASSERT_EQ(left.size(), 1u);
  write_file(dir.file("b/" + left[0]), "b's own");
  // Every free handle number, the closed directory's among them, now names directory b, which
  // has a file of the same name.
  const int b = ::open(dir.file("b").c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(b, 0);
  std::vector<int> numbers;
  for (int fd = 3; fd < 256; ++fd) {
    if (::fcntl(fd, F_GETFD) < 0 && ::dup2(b, fd) == fd) numbers.push_back(fd);
  }
  remove_pending_temporary_files();
  for (const int fd : numbers) ::close(fd);
  ::close(b);
  EXPECT_EQ(read_file(dir.file("b/" + left[0])), "b's own");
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
    // The file being written, open in the target's directory: only its owner may read it.
    std::vector<mode_t> open_bits;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
      std::error_code error;
      const std::string linked = std::filesystem::read_symlink(entry.path(), error).string();
      struct stat open {};
      if (!error && linked.rfind(dir.path() + "/", 0) == 0 &&
          ::stat(entry.path().c_str(), &open) == 0 && S_ISREG(open.st_mode))
        open_bits.push_back(open.st_mode & 07777);
    }
    EXPECT_EQ(open_bits, std::vector<mode_t>{0600u});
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

// A temporary file is a dead run's when no process holds its lock, whatever process id its
// name gives: the id may be another PID namespace's, or another host's.
TEST_F(FileReplacement, TemporaryFilesNoWriterHoldsAreRemoved) {
  write_file(dir.file("avg.ans"), "old");
  const std::vector<std::string> removed = {
      ".avg.ans." + std::to_string(ended_process()) + ".0123456789ab.tmp",  // its run has ended
      ".avg.ans.1.0123456789ab.tmp",  // process 1 here runs, but holds no lock on it
  };
  const std::string held = ".avg.ans." + std::to_string(ended_process()) + ".00000000000a.tmp";
  const std::vector<std::string> kept = {
      held,                                                                 // a live writer's
      ".avg.asc." + std::to_string(ended_process()) + ".0123456789ab.tmp",  // another target's
      ".avg.ans.notapid.tmp",                                               // not a temporary name
  };
  for (const std::string& name : removed) write_file(dir.file(name), "left by a killed run");
  for (const std::string& name : kept) write_file(dir.file(name), "not ours to remove");
  LockHolder writer(dir.file(held));
  ASSERT_TRUE(writer.locked());
  EXPECT_EQ(replace("avg.ans", "new"), 0);
  std::vector<std::string> expected = kept;
  expected.push_back("avg.ans");
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(list_names(dir.path()), expected);

  // Once the writer has gone, the next run removes its file.
  writer.release();
  EXPECT_EQ(replace("avg.ans", "newer"), 0);
  EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{kept[2], kept[1], "avg.ans"}));
}

// The random part of a temporary file's name is a guess that no other file has that name. A
// name taken, even with this process's id and the same random part (left by an earlier process
// of the same id, or held by a writer still at work), is neither reused nor removed: the next
// random part is tried. An unnamed file is named at the commit, a named one at the opening.
TEST_F(FileReplacement, ATakenTemporaryNameIsLeftAndTheNextIsTried) {
  const std::string taken = ".avg.ans." + std::to_string(::getpid()) + ".00000000000a.tmp";
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed, named at the commit" : "named at the opening");
    if (unnamed && !testing::makes_unnamed_temporaries()) continue;
    std::filesystem::remove(dir.file(taken));
    write_file(dir.file("avg.ans"), "old");
    testing::ScriptedFileSystem fs;
    if (!unnamed) fs.fail(testing::FsCall::create_temporary, EOPNOTSUPP);  // no unnamed files
    ChannelTable table(fs);
    int salts = 0;
    fs.temporary_salt = [&salts]() -> std::uint64_t { return ++salts == 1 ? 0xa : 0xb; };
    std::optional<LockHolder> writer;
    if (!unnamed) {
      write_file(dir.file(taken), "another file's");
      writer.emplace(dir.file(taken));
      ASSERT_TRUE(writer->locked());
    }
    open_file_channel(table, "avg.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
    if (unnamed) write_file(dir.file(taken), "another file's");
    write_channel_bytes(table, 1, std::string("new"));
    close_all_channels(table);
    EXPECT_EQ(salts, 2);
    EXPECT_EQ(
        fs.count(unnamed ? testing::FsCall::link_temporary : testing::FsCall::create_temporary),
        unnamed ? 2 : 3);  // named: the unnamed try, then the two names
    EXPECT_EQ(read_file(dir.file("avg.ans")), "new");
    EXPECT_EQ(read_file(dir.file(taken)), "another file's");
    EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{taken, "avg.ans"}));
  }
}

// Where the file system has no unnamed files, the named temporary file of an open channel is
// removed by the handler of each signal that ends the program.
TEST_F(FileReplacement, SignalHandlersRemoveNamedTemporaryFiles) {
  for (int signal_number : {SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGXCPU,
                            SIGVTALRM, SIGPROF, SIGSYS, SIGTRAP, SIGIO, SIGRTMIN, SIGRTMAX}) {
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
      write_channel_bytes(table, 1, std::string(2000, 'x'));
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
