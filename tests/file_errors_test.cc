// The run-time errors for the failures the file system reports, by step and mode.

#include "shared/file_errors.h"

#include <gtest/gtest.h>

#include <cerrno>

#include "shared/platform_errno.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

// Each errno value goes through error_for_errno three times with the opening step, once per
// channel mode. The columns agree where the mode has no say, as for EACCES, and part where it has:
// ENOSPC is file_not_found for input but too_many_files for output and records, and EMFILE gives a
// different number in each column.
TEST(FileErrors, OpeningDependsOnTheMode) {
  struct Row {
    const char* what;
    int errno_value;
    int input;
    int output;
    int record;
  };
  using namespace error;
  const Row rows[] = {
      {"a directory of the path is missing", ENOENT, path_not_found, path_not_found,
       path_not_found},
      {"access refused", EACCES, path_file_access_error, path_file_access_error,
       path_file_access_error},
      {"held by another program", ETXTBSY, permission_denied, permission_denied, permission_denied},
      {"no room in the directory", ENOSPC, file_not_found, too_many_files, too_many_files},
      {"no further file can be open", EMFILE, file_not_found, too_many_files,
       path_file_access_error},
      {"any failure not named", EINVAL, file_not_found, too_many_files, path_file_access_error},
      {"no medium ready", errno_value::no_medium, disk_not_ready, disk_not_ready, disk_not_ready},
      {"write-protected", EROFS, permission_denied, permission_denied, permission_denied},
  };
  // A failed EXPECT does not stop the loop, so one run shows the wrong rows together, each under
  // its trace.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    EXPECT_EQ(error_for_errno(row.errno_value, ChannelMode::sequential_input, FileStep::opening),
              row.input);
    EXPECT_EQ(error_for_errno(row.errno_value, ChannelMode::sequential_output, FileStep::opening),
              row.output);
    EXPECT_EQ(error_for_errno(row.errno_value, ChannelMode::record_access, FileStep::opening),
              row.record);
  }
}

// Here the step picks the number and the mode must not. ENOSPC is disk_full when writing and
// path_file_access_error when reading, while opening for output turns it into too_many_files.
TEST(FileErrors, ReadingAndWritingWhateverTheMode) {
  struct Row {
    const char* what;
    int errno_value;
    int reading;
    int writing;
  };
  using namespace error;
  const Row rows[] = {
      {"hardware failure", EIO, device_io_error, device_fault},
      {"no room for the data", ENOSPC, path_file_access_error, disk_full},
      {"medium of an unreadable kind", errno_value::wrong_medium, disk_media_error,
       disk_media_error},
      {"the drive does not exist", ENXIO, device_unavailable, device_unavailable},
      {"a lock of another program", EAGAIN, permission_denied, permission_denied},
      {"any other refusal", EINVAL, path_file_access_error, path_file_access_error},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // Pairs such as writing in sequential_input are checked too: three modes and two steps make
    // six comparisons a row.
    for (ChannelMode mode : {ChannelMode::sequential_input, ChannelMode::sequential_output,
                             ChannelMode::record_access}) {
      EXPECT_EQ(error_for_errno(row.errno_value, mode, FileStep::reading), row.reading);
      EXPECT_EQ(error_for_errno(row.errno_value, mode, FileStep::writing), row.writing);
    }
  }
}

}  // namespace
}  // namespace tally
