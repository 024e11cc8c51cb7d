// The Windows error codes of file calls, reported through the file-system seam as the errno the
// table gives, end in the run-time errors of the failure tables.

#include "shared/windows_errors.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "shared/file_channels.h"
#include "shared/runtime_errors.h"
#include "support/error_of.h"
#include "support/scripted_file_system.h"
#include "support/temp_dir.h"

namespace tally {
namespace {

using testing::error_of;
using testing::FsCall;
using testing::ScriptedFileSystem;
using testing::TempDir;
using testing::write_file;
using Mode = ChannelMode;
namespace we = windows_error;

// Each row scripts one failing file-system call with a Windows code, opens channel 1 in the row's
// mode and compares the run-time error that comes out. A row is a full fresh set-up (directory,
// file system, channel table), so a scripted failure or an open channel cannot leak into the next
// one.
TEST(WindowsErrors, OpeningFailuresEndInTheirErrors) {
  struct Row {
    const char* what;
    std::uint32_t code;
    Mode mode;
    bool exists;  // the file is there, so opening it is the call that fails
    int error;
  };
  // The code alone does not settle the error; the mode counts too. too_many_open_files ends as
  // file_not_found for input but as too_many_files when output creates its file, and the unknown
  // 999999 gives a different error in each of the three modes. Keep such rows together when the
  // mapping changes.
  const std::vector<Row> rows = {
      {"held by another program, input", we::sharing_violation, Mode::sequential_input, true,
       error::permission_denied},
      {"held by another program, output", we::sharing_violation, Mode::sequential_output, true,
       error::permission_denied},
      {"locked range", we::lock_violation, Mode::sequential_input, true, error::permission_denied},
      {"read-only file for output", we::access_denied, Mode::sequential_output, true,
       error::path_file_access_error},
      {"write-protected medium", we::write_protect, Mode::sequential_output, true,
       error::permission_denied},
      {"drive not ready", we::not_ready, Mode::sequential_input, true, error::disk_not_ready},
      {"no medium", we::no_media_in_drive, Mode::record_access, true, error::disk_not_ready},
      {"unreadable medium", we::unrecognized_media, Mode::sequential_input, true,
       error::disk_media_error},
      {"drive does not exist", we::invalid_drive, Mode::sequential_input, true,
       error::device_unavailable},
      {"a device where a file was asked for", we::bad_dev_type, Mode::sequential_output, true,
       error::device_unavailable},
      {"a path the system cannot take", we::bad_pathname, Mode::sequential_input, true,
       error::file_not_found},
      {"hardware failure", we::gen_failure, Mode::sequential_input, true, error::device_io_error},
      {"too many open files, input", we::too_many_open_files, Mode::sequential_input, true,
       error::file_not_found},
      {"too many open files, output", we::too_many_open_files, Mode::sequential_output, false,
       error::too_many_files},
      {"directory full at creation", we::cannot_make, Mode::sequential_output, false,
       error::too_many_files},
      {"disk full at creation", we::disk_full, Mode::sequential_output, false,
       error::too_many_files},
      {"unknown code, input", 999999, Mode::sequential_input, true, error::file_not_found},
      {"unknown code, output", 999999, Mode::sequential_output, false, error::too_many_files},
      {"unknown code, records", 999999, Mode::record_access, true, error::path_file_access_error},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    // The channel is opened by the bare name "file.dat", which resolves against the current
    // directory, so this must come before the open. Being declared after dir, it is also destroyed
    // before it.
    testing::ScopedCurrentDir cwd{dir.path()};
    if (row.exists) write_file(dir.file("file.dat"), "data");
    ScriptedFileSystem fs;
    // The table has to work on this very fs, since the failure is scripted only after the table is
    // built. Declaring fs first also makes it outlive the table.
    ChannelTable files{fs};
    // Output looks for its target first and then makes its temporary file; input and records
    // open the existing file, once.
    FsCall call = FsCall::open_input;
    // For example, "read-only file for output" has exists true and fails at find_output_target,
    // while "disk full at creation" has exists false and fails one step later, at
    // create_temporary.
    if (row.mode == Mode::sequential_output)
      call = row.exists ? FsCall::find_output_target : FsCall::create_temporary;
    fs.fail(call, errno_for_windows_error(row.code));
    EXPECT_EQ(error_of([&] { open_file_channel(files, "file.dat", 1, kNoRecordLength, row.mode); }),
              row.error);
    // A failed open must leave no entry behind, so channel 1 is still free afterwards.
    EXPECT_EQ(find_channel(files, 1), nullptr);
  }
}

// The open and the write succeed first; the failure is scripted after them, so it has to surface
// from close_file_channels. The rows that fail FsCall::write therefore also rely on the single
// byte being held back until the close.
TEST(WindowsErrors, WriteAndReadFailuresEndInTheirErrors) {
  struct Row {
    const char* what;
    FsCall call;
    std::uint32_t code;
    int error;
  };
  // Here disk_full keeps its own error, whereas the same code at creation, in the opening test,
  // becomes too_many_files.
  const std::vector<Row> rows = {
      {"disk full while writing", FsCall::write, we::disk_full, error::disk_full},
      {"disk full at the sync", FsCall::sync, we::handle_disk_full, error::disk_full},
      {"quota used up", FsCall::write, we::disk_quota_exceeded, error::disk_full},
      {"device fails to write", FsCall::write, we::write_fault, error::device_fault},
      {"target held at the rename", FsCall::rename_in, we::sharing_violation,
       error::permission_denied},
      {"drive not ready at the close", FsCall::close, we::not_ready, error::disk_not_ready},
      {"unknown code at the rename", FsCall::rename_in, 999999, error::path_file_access_error},
      {"old file held at its replacement", FsCall::rename_in, we::unable_to_remove_replaced,
       error::permission_denied},
      {"replacement not moved", FsCall::rename_in, we::unable_to_move_replacement,
       error::path_file_access_error},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    TempDir dir;
    testing::ScopedCurrentDir cwd{dir.path()};
    write_file(dir.file("bull.ans"), "old");
    ScriptedFileSystem fs;
    ChannelTable files{fs};
    open_file_channel(files, "bull.ans", 1, kNoRecordLength, Mode::sequential_output);
    write_channel_bytes(files, 1, "x");
    fs.fail(row.call, errno_for_windows_error(row.code));
    EXPECT_EQ(error_of([&] { close_file_channels(files, {1}); }), row.error);
    // Whichever step fails, even the rename, the target keeps its former contents: the new byte
    // must not reach it before the replacement succeeds.
    EXPECT_EQ(testing::read_file(dir.file("bull.ans")), "old");
  }
  // A record read the disk cannot deliver.
  TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  write_file(dir.file("USERS.DAT"), std::string(100, 'u'));
  ScriptedFileSystem fs;
  ChannelTable files{fs};
  // With a record length of 50 the 100-byte file holds two records, and the area below has room
  // for exactly one.
  open_file_channel(files, "USERS.DAT", 1, 50, Mode::record_access);
  std::uint8_t area[50];
  fs.fail(FsCall::read_at, errno_for_windows_error(we::crc));
  EXPECT_EQ(error_of([&] { read_records(files, 1, 1, 1, area); }), error::device_io_error);
  // The channel stays open after the first failed read, so the same call can be scripted again
  // with another code and give another error.
  fs.fail(FsCall::read_at, errno_for_windows_error(we::negative_seek));
  EXPECT_EQ(error_of([&] { read_records(files, 1, 1, 1, area); }), error::bad_record_number);
}

// A code the table lacks reaches standard error as its number, never as an unnamed error.
TEST(WindowsErrors, UnknownCodeIsNamedByItsNumber) {
  TempDir dir;
  testing::ScopedCurrentDir cwd{dir.path()};
  write_file(dir.file("file.dat"), "data");
  ScriptedFileSystem fs;
  ChannelTable files{fs};
  fs.fail(FsCall::open_input, errno_for_windows_error(1234));
  const auto failure = testing::failure_of(
      [&] { open_file_channel(files, "file.dat", 1, kNoRecordLength, Mode::sequential_input); });
  // Stops the test here if nothing was thrown, because the lines below dereference the optional.
  ASSERT_TRUE(failure.has_value());
  EXPECT_EQ(failure->number(), error::file_not_found);
  // The path is taken from the failure itself, so the check fixes the layout of the line and the
  // number 1234, not the form in which the path is stored.
  EXPECT_EQ(error_cause_line("tallymon", *failure),
            "tallymon: " + failure->cause().path + ": Windows error 1234");
  // The largest code that is carried with its number.
  const RuntimeError largest(error::file_not_found, {},
                             {"X", errno_for_windows_error(0x5FFFFFFF), {}, {}});
  // 0x5FFFFFFF is 1610612735 in decimal. The error is built by hand with the path "X", so no file
  // call takes part.
  EXPECT_EQ(error_cause_line("tallymon", largest), "tallymon: X: Windows error 1610612735");
}

}  // namespace
}  // namespace tally
