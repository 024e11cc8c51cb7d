// Failures of the file system that cannot be provoked for real (a full disk, a failing device,
// refused access while running as root), made by the scripted file system; each test checks the
// error number and exactly what is left on disk.

#include <gtest/gtest.h>

#include <cerrno>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shared/file_channels.h"
#include "shared/file_names.h"
#include "shared/platform_errno.h"
#include "shared/runtime_errors.h"
#include "support/error_of.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::error_of;
using testing::failure_of;

using testing::FsCall;
using testing::list_names;
using testing::read_file;
using testing::ScriptedFileSystem;
using testing::TempDir;
using testing::write_file;

constexpr std::size_t kUserRecord = 1567;

class FileFaults : public ::testing::Test {
 protected:
  void write_bytes(int number, std::size_t count) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) bytes += static_cast<char>('A' + i % 26);
    write_channel_bytes(files, number, bytes);
  }

  // A path as the system spells it: the file layer's "/C:/x" and the test's "C:\\x/y" alike in
  // the DOS form where there are drive letters.
  std::string shown(const std::string& path) {
    return testing::real_files().has_drive_letters() ? dos_form(path) : path;
  }

  TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  ScriptedFileSystem fs;
  ChannelTable files{fs};
};

TEST_F(FileFaults, FailedOutputLeavesTheTargetAsItWas) {
  struct Row {
    const char* what;
    std::function<void(ScriptedFileSystem&)> script;
    std::size_t bytes;  // written before the close
    int error;
    int errno_value;  // given with the target's path on standard error
    bool every_system = true;
  };
  const std::vector<Row> rows = {
      {"short write at the close", [](auto& s) { s.short_write(5); }, 100, error::disk_full,
       ENOSPC},
      {"short write at the 513th byte", [](auto& s) { s.short_write(100); }, 600, error::disk_full,
       ENOSPC},
      {"nothing stored, disk full", [](auto& s) { s.fail(FsCall::write, ENOSPC); }, 100,
       error::disk_full, ENOSPC},
      {"quota exceeded", [](auto& s) { s.fail(FsCall::write, errno_value::disk_quota); }, 100,
       error::disk_full, errno_value::disk_quota},
      {"device fails to write", [](auto& s) { s.fail(FsCall::write, EIO); }, 700,
       error::device_fault, EIO},
      {"write-protected medium", [](auto& s) { s.fail(FsCall::write, EROFS); }, 10,
       error::permission_denied, EROFS},
      {"medium removed", [](auto& s) { s.fail(FsCall::write, errno_value::no_medium); }, 10,
       error::disk_not_ready, errno_value::no_medium},
      {"write refused otherwise", [](auto& s) { s.fail(FsCall::write, EBADF); }, 10,
       error::path_file_access_error, EBADF},
      {"sync fails", [](auto& s) { s.fail(FsCall::sync, EIO); }, 10, error::device_fault, EIO},
      {"sync finds the disk full", [](auto& s) { s.fail(FsCall::sync, ENOSPC); }, 10,
       error::disk_full, ENOSPC},
      {"close reports a lost write", [](auto& s) { s.fail(FsCall::close, EIO); }, 10,
       error::device_fault, EIO},
      {"rename refused", [](auto& s) { s.fail(FsCall::rename_in, EACCES); }, 10,
       error::path_file_access_error, EACCES},
      {"nothing written, rename fails", [](auto& s) { s.fail(FsCall::rename_in, EIO); }, 0,
       error::device_fault, EIO},
      // Steps Windows does not take: it keeps no owner or bits a file could be given.
      {"owner cannot be given", [](auto& s) { s.fail(FsCall::set_owner, EIO); }, 10,
       error::device_fault, EIO, false},
      {"permission bits cannot be given", [](auto& s) { s.fail(FsCall::set_permissions, EPERM); },
       10, error::path_file_access_error, EPERM, false},
      {"no room for the name", [](auto& s) { s.fail(FsCall::link_temporary, ENOSPC); }, 10,
       error::disk_full, ENOSPC},

  };
  const bool unnamed = testing::makes_unnamed_temporaries();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // An unnamed temporary file gets its name at the commit; a named one has it already.
    if (!unnamed && std::string_view(row.what) == "no room for the name") continue;
    if (!row.every_system && testing::real_files().has_drive_letters()) continue;
    write_file(dir.file("bull.ans"), "old bulletin");
    open_file_channel(files, "bull.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
    row.script(fs);
    std::optional<RuntimeError> failure = failure_of([&] { write_bytes(1, row.bytes); });
    if (!failure) failure = failure_of([&] { close_all_channels(files); });
    ASSERT_TRUE(failure.has_value());
    EXPECT_EQ(failure->number(), row.error);
    // Whichever step failed, on the temporary file or the directory, the target is named.
    EXPECT_EQ(shown(failure->cause().path), shown(dir.file("bull.ans")));
    EXPECT_EQ(failure->cause().errno_value, row.errno_value);
    EXPECT_FALSE(any_channel_open(files));
    EXPECT_EQ(read_file(dir.file("bull.ans")), "old bulletin");
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"bull.ans"});
  }
}

TEST_F(FileFaults, OneWriteRequestPer512Bytes) {
  open_file_channel(files, "bull.asc", 1, kNoRecordLength, ChannelMode::sequential_output);
  for (int i = 0; i < 51; ++i) {  // 51 lines of 10 bytes: no flush at a line end
    write_bytes(1, 8);
    write_channel_bytes(files, 1, "\r\n");
  }
  write_bytes(1, 2);
  EXPECT_EQ(fs.write_sizes(), std::vector<std::size_t>{});
  write_bytes(1, 1);  // the 513th byte
  EXPECT_EQ(fs.write_sizes(), std::vector<std::size_t>{512});
  write_bytes(1, 1300 - 513);
  close_all_channels(files);
  EXPECT_EQ(fs.write_sizes(), (std::vector<std::size_t>{512, 512, 276}));
  EXPECT_EQ(read_file(dir.file("bull.asc")).size(), 1300u);
}

// Runs of bytes reach the file in the same requests as the same bytes one at a time: a full
// buffer is written only when a further byte comes, whatever the runs' lengths.
TEST_F(FileFaults, RunsOfBytesMakeTheSameRequestsAsSingleBytes) {
  const std::vector<std::vector<std::size_t>> cases = {
      {512}, {511, 1}, {512, 1}, {1, 1200}, {100, 412, 0, 3}, {1300}, {2000, 24}};
  for (const auto& runs : cases) {
    std::string text;
    for (std::size_t run : runs) {
      std::string piece;
      for (std::size_t i = 0; i < run; ++i)
        piece += static_cast<char>('a' + (text.size() + i) % 26);
      text += piece;
    }
    ScriptedFileSystem by_byte;
    std::vector<std::size_t> before_flush;
    {
      ChannelTable table{by_byte};
      open_file_channel(table, "one.asc", 1, kNoRecordLength, ChannelMode::sequential_output);
      for (char c : text) write_channel_bytes(table, 1, std::string_view(&c, 1));
      before_flush = by_byte.write_sizes();
      flush_channel(table, 1);
      close_all_channels(table);
    }
    ScriptedFileSystem by_run;
    {
      ChannelTable table{by_run};
      open_file_channel(table, "run.asc", 1, kNoRecordLength, ChannelMode::sequential_output);
      std::size_t at = 0;
      for (std::size_t run : runs) {
        write_channel_bytes(table, 1, std::string_view(text).substr(at, run));
        at += run;
      }
      EXPECT_EQ(by_run.write_sizes(), before_flush) << text.size();
      flush_channel(table, 1);
      close_all_channels(table);
    }
    EXPECT_EQ(by_run.write_sizes(), by_byte.write_sizes()) << text.size();
    EXPECT_EQ(read_file(dir.file("run.asc")), text);
    EXPECT_EQ(read_file(dir.file("one.asc")), text);
  }
}

TEST_F(FileFaults, OneReadRequestPerBufferAndPerRecord) {
  write_file(dir.file("in.txt"), std::string(1100, 'x'));
  open_file_channel(files, "in.txt", 1, kNoRecordLength, ChannelMode::sequential_input);
  while (read_channel_byte(files, 1) != kEndOfFile) {
  }
  EXPECT_EQ(fs.count(FsCall::read_at), 4);  // 512, 512, 76, then the read that finds the end
  EXPECT_EQ(read_channel_byte(files, 1), kEndOfFile);
  EXPECT_EQ(fs.count(FsCall::read_at), 4);  // at the end, the file is not touched again

  write_file(dir.file("USERS.DAT"), std::string(3 * kUserRecord, 'u'));
  open_file_channel(files, "USERS.DAT", 2, kUserRecord, ChannelMode::record_access);
  std::vector<std::uint8_t> area(kUserRecord);
  read_records(files, 2, 2, 1, area.data());
  read_records(files, 2, 9, 1, area.data());
  EXPECT_EQ(fs.count(FsCall::read_at), 4 + 2);
  std::vector<std::uint8_t> run(40 * kUserRecord);
  read_records(files, 2, 1, 40, run.data());  // one request for the whole run, end or not
  EXPECT_EQ(fs.count(FsCall::read_at), 4 + 3);
}

TEST_F(FileFaults, OpeningFailuresByMode) {
  using Mode = ChannelMode;
  struct Row {
    const char* what;
    Mode mode;
    bool exists;
    FsCall call;
    int errno_value;
    int times;
    int error;
  };
  const std::vector<Row> rows = {
      // Sequential input.
      {"input refused", Mode::sequential_input, true, FsCall::open_input, EACCES, 1,
       error::path_file_access_error},
      {"input held by another program", Mode::sequential_input, true, FsCall::open_input, ETXTBSY,
       1, error::permission_denied},
      {"input, too many open files", Mode::sequential_input, true, FsCall::open_input, EMFILE, 1,
       error::file_not_found},
      {"input, device failure", Mode::sequential_input, true, FsCall::open_input, EIO, 1,
       error::device_io_error},
      {"input, no medium", Mode::sequential_input, true, FsCall::open_input, errno_value::no_medium,
       1, error::disk_not_ready},
      {"input, unreadable medium", Mode::sequential_input, true, FsCall::open_input,
       errno_value::wrong_medium, 1, error::disk_media_error},
      {"input, unnamed failure", Mode::sequential_input, true, FsCall::open_input, ENAMETOOLONG, 1,
       error::file_not_found},
      {"input through a loop of links", Mode::sequential_input, true, FsCall::open_input, ELOOP, 1,
       error::path_file_access_error},
      // Sequential output over an existing file.
      {"output over a read-only file", Mode::sequential_output, true, FsCall::find_output_target,
       EACCES, 1, error::path_file_access_error},
      {"output over a file held by another program", Mode::sequential_output, true,
       FsCall::find_output_target, ETXTBSY, 1, error::permission_denied},
      {"output through a loop of links", Mode::sequential_output, true, FsCall::find_output_target,
       ELOOP, 1, error::path_file_access_error},
      {"output to a pipe nobody reads", Mode::sequential_output, true, FsCall::find_output_target,
       ENXIO, 1, error::device_unavailable},
      // Sequential output creating its file.
      {"output, directory full", Mode::sequential_output, false, FsCall::create_temporary, ENOSPC,
       1, error::too_many_files},
      {"output, quota", Mode::sequential_output, false, FsCall::create_temporary,
       errno_value::disk_quota, 1, error::too_many_files},
      {"output, create refused", Mode::sequential_output, false, FsCall::create_temporary, EACCES,
       1, error::path_file_access_error},
      {"output, too many open files", Mode::sequential_output, false, FsCall::create_temporary,
       EMFILE, 1, error::too_many_files},
      {"output, write-protected", Mode::sequential_output, false, FsCall::create_temporary, EROFS,
       1, error::permission_denied},
      {"output, no such device", Mode::sequential_output, false, FsCall::create_temporary, ENXIO, 1,
       error::device_unavailable},
      {"output, directory gone", Mode::sequential_output, false, FsCall::create_temporary, ENOENT,
       1, error::path_not_found},
      {"output, unnamed failure", Mode::sequential_output, false, FsCall::create_temporary,
       ENAMETOOLONG, 1, error::too_many_files},
      // Record access.
      // Record access: the file is only read, so one refusal ends the opening.
      {"records refused", Mode::record_access, true, FsCall::open_input, EACCES, 1,
       error::path_file_access_error},
      {"records, held by another program", Mode::record_access, true, FsCall::open_input, ETXTBSY,
       1, error::permission_denied},
      {"records, too many open files", Mode::record_access, true, FsCall::open_input, EMFILE, 1,
       error::path_file_access_error},
      // Before any file is touched.
      {"current directory gone", Mode::sequential_input, true, FsCall::current_directory, ENOENT, 1,
       error::path_not_found},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const std::string target = dir.file("file.dat");
    if (row.exists) write_file(target, "old");
    fs.fail(row.call, row.errno_value, 1, row.times);
    EXPECT_EQ(error_of([&] { open_file_channel(files, "file.dat", 1, kNoRecordLength, row.mode); }),
              row.error);
    EXPECT_EQ(find_channel(files, 1), nullptr);
    EXPECT_EQ(list_names(dir.path()),
              row.exists ? std::vector<std::string>{"file.dat"} : std::vector<std::string>{});
    if (row.exists) {
      EXPECT_EQ(read_file(target), "old");
    }
    // Spent rules of this row must not reach the next one.
    fs.reset();
    ::unlink(target.c_str());
  }
}

// Without unnamed temporary files the bytes go to a named one; a name another file has taken is
// skipped, for the named file and for the name the unnamed one gets at the commit alike.
TEST_F(FileFaults, TakenTemporaryNameIsSkipped) {
  struct Row {
    const char* what;
    bool unnamed;
    FsCall naming;
  };
  const Row rows[] = {{"named", false, FsCall::create_temporary},
                      {"unnamed", true, FsCall::link_temporary}};
  const bool unnamed = testing::makes_unnamed_temporaries();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    if (row.unnamed && !unnamed) continue;  // this file system names every temporary file
    write_file(dir.file("bull.ans"), "old");
    const int first = row.unnamed ? 1 : testing::first_named_create();
    if (!row.unnamed) testing::refuse_unnamed_temporaries(fs);
    fs.fail(row.naming, EEXIST, first, 3);
    open_file_channel(files, "bull.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
    write_bytes(1, 3);
    close_all_channels(files);
    EXPECT_EQ(read_file(dir.file("bull.ans")), "ABC");
    EXPECT_EQ(fs.count(row.naming), first + 3);
    EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"bull.ans"});
    fs.reset();
  }
}

TEST_F(FileFaults, NoFreeTemporaryNameIsRefused) {
  write_file(dir.file("bull.ans"), "old");
  testing::refuse_unnamed_temporaries(fs);
  fs.fail(FsCall::create_temporary, EEXIST, testing::first_named_create(), 100);
  const std::optional<RuntimeError> failure = failure_of([&] {
    open_file_channel(files, "bull.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->number(), error::path_file_access_error);
  EXPECT_EQ(shown(failure->cause().path),
            shown(dir.file("bull.ans")));  // the target, not a temporary name
  EXPECT_EQ(failure->cause().errno_value, EEXIST);
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"bull.ans"});
}

// The rename has replaced the target when syncing the directory fails: the failure is reported
// like a failed write, and the target is the new file.
TEST_F(FileFaults, DirectorySyncAfterTheRename) {
  if (testing::real_files().has_drive_letters())
    GTEST_SKIP() << "Windows makes the rename durable by itself";
  write_file(dir.file("bull.ans"), "old");
  open_file_channel(files, "bull.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  write_bytes(1, 3);
  EXPECT_EQ(fs.count(FsCall::sync_directory), 0);
  close_all_channels(files);
  EXPECT_EQ(fs.count(FsCall::sync_directory), 1);

  open_file_channel(files, "bull.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  write_bytes(1, 2);
  fs.fail(FsCall::sync_directory, EIO);
  const std::optional<RuntimeError> failure = failure_of([&] { close_all_channels(files); });
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->number(), error::device_fault);
  EXPECT_EQ(shown(failure->cause().path), shown(dir.file("bull.ans")));
  EXPECT_EQ(failure->cause().errno_value, EIO);
  EXPECT_EQ(read_file(dir.file("bull.ans")), "AB");
  EXPECT_EQ(list_names(dir.path()), std::vector<std::string>{"bull.ans"});
}

TEST_F(FileFaults, ReadFailuresKeepTheChannelOpen) {
  write_file(dir.file("in.txt"), "text");
  write_file(dir.file("USERS.DAT"), std::string(kUserRecord, 'u'));
  open_file_channel(files, "in.txt", 1, kNoRecordLength, ChannelMode::sequential_input);
  open_file_channel(files, "USERS.DAT", 2, kUserRecord, ChannelMode::record_access);
  std::vector<std::uint8_t> area(kUserRecord);
  struct Row {
    const char* what;
    FsCall call;
    int errno_value;
    std::function<void()> action;
    int error;
  };
  const std::vector<Row> rows = {
      {"byte read fails", FsCall::read_at, EIO, [&] { read_channel_byte(files, 1); },
       error::device_io_error},
      {"record read fails", FsCall::read_at, EIO,
       [&] { read_records(files, 2, 1, 1, area.data()); }, error::device_io_error},
      {"record position refused", FsCall::read_at, EINVAL,
       [&] { read_records(files, 2, 1, 1, area.data()); }, error::bad_record_number},
      {"record read, no medium", FsCall::read_at, errno_value::no_medium,
       [&] { read_records(files, 2, 1, 1, area.data()); }, error::disk_not_ready},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    fs.fail(row.call, row.errno_value);
    EXPECT_EQ(error_of(row.action), row.error);
  }
  ASSERT_NE(find_channel(files, 1), nullptr);
  ASSERT_NE(find_channel(files, 2), nullptr);
  EXPECT_EQ(read_channel_byte(files, 1), 't');
  close_all_channels(files);
}

TEST_F(FileFaults, CloseAllGoesOnAfterAFailedChannel) {
  write_file(dir.file("a.ans"), "old a");
  write_file(dir.file("b.asc"), "old b");
  open_file_channel(files, "a.ans", 1, kNoRecordLength, ChannelMode::sequential_output);
  open_file_channel(files, "b.asc", 2, kNoRecordLength, ChannelMode::sequential_output);
  write_bytes(1, 10);
  write_bytes(2, 10);
  fs.short_write(4);  // the first channel's write at the close
  EXPECT_EQ(error_of([&] { close_all_channels(files); }), error::disk_full);
  EXPECT_EQ(find_channel(files, 1), nullptr);
  EXPECT_NE(find_channel(files, 2), nullptr);
  EXPECT_EQ(error_of([&] { close_all_channels(files); }), 0);
  EXPECT_EQ(read_file(dir.file("a.ans")), "old a");
  EXPECT_EQ(read_file(dir.file("b.asc")), "ABCDEFGHIJ");
  EXPECT_EQ(list_names(dir.path()), (std::vector<std::string>{"a.ans", "b.asc"}));
}

// A table dropped with channels open (a program left by an exception other than its ends) gives
// every handle back and commits nothing, as the discarding close does: the target of an output
// channel stays as it was and its temporary file is gone, so the directory can be removed.
TEST(ChannelTableLifetime, DroppedTableReleasesOpenChannelsWithoutCommitting) {
  TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  write_file(dir.file("tallymon.cfg"), "config");
  write_file(dir.file("users.dat"), std::string(kUserRecord, 'u'));
  write_file(dir.file("bull.ans"), "old bulletin");
  ScriptedFileSystem fs;
  {
    ChannelTable files{fs};
    open_file_channel(files, "tallymon.cfg", 1, kNoRecordLength, ChannelMode::sequential_input);
    open_file_channel(files, "users.dat", 2, static_cast<int>(kUserRecord),
                      ChannelMode::record_access);
    open_file_channel(files, "bull.ans", 3, kNoRecordLength, ChannelMode::sequential_output);
    write_channel_bytes(files, 3, "new bulletin");
  }
  // The two files opened for reading, the output target's directory (where the system holds
  // one: Windows holds none) and its temporary file.
  EXPECT_EQ(fs.count(FsCall::close), testing::real_files().has_drive_letters() ? 3 : 4);
  EXPECT_EQ(fs.count(FsCall::rename_in), 0);
  EXPECT_EQ(read_file(dir.file("bull.ans")), "old bulletin");
  EXPECT_EQ(list_names(dir.path()),
            (std::vector<std::string>{"bull.ans", "tallymon.cfg", "users.dat"}));
}

}  // namespace
}  // namespace tally
