// The one table that turns the platform's error reports into the run-time errors of the file
// layer: a row for every errno the file system can report, a column for each step.

#include "shared/file_errors.h"

#include <cerrno>

#include "shared/platform_errno.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

struct ErrnoRow {
  int errno_value;
  int opening_input;
  int opening_output;
  int opening_record;
  int reading;
  int writing;
};

using namespace error;

// clang-format off
constexpr ErrnoRow kErrnoTable[] = {
  //                          opening: input           output                  record                  reading                 writing
  // A directory of the path does not exist (a name on the way is missing or is a plain file).
  {ENOENT,                    path_not_found,          path_not_found,         path_not_found,         path_file_access_error, path_file_access_error},
  {ENOTDIR,                   path_not_found,          path_not_found,         path_not_found,         path_file_access_error, path_file_access_error},
  // Access refused otherwise: a read-only file opened for writing, a directory of that name, a
  // directory that may not be searched or written.
  {EACCES,                    path_file_access_error,  path_file_access_error, path_file_access_error, path_file_access_error, path_file_access_error},
  {EPERM,                     path_file_access_error,  path_file_access_error, path_file_access_error, path_file_access_error, path_file_access_error},
  {EISDIR,                    path_file_access_error,  path_file_access_error, path_file_access_error, path_file_access_error, path_file_access_error},
  // A loop of symbolic links, or more links than are followed.
  {ELOOP,                     path_file_access_error,  path_file_access_error, path_file_access_error, path_file_access_error, path_file_access_error},
  // The file system refuses to create the file for another reason.
  {EEXIST,                    file_not_found,          path_file_access_error, path_file_access_error, path_file_access_error, path_file_access_error},
  // Another program holds the file: a running program's image, a busy device, a lock.
  {ETXTBSY,                   permission_denied,       permission_denied,      permission_denied,      permission_denied,      permission_denied},
  {EBUSY,                     permission_denied,       permission_denied,      permission_denied,      permission_denied,      permission_denied},
  {EAGAIN,                    permission_denied,       permission_denied,      permission_denied,      permission_denied,      permission_denied},
  {EDEADLK,                   permission_denied,       permission_denied,      permission_denied,      permission_denied,      permission_denied},
  // The medium is write-protected.
  {EROFS,                     permission_denied,       permission_denied,      permission_denied,      permission_denied,      permission_denied},
  // No room: at creation the directory (or the disk) takes no further entry; while writing,
  // the data does not fit.
  {ENOSPC,                    file_not_found,          too_many_files,         too_many_files,         path_file_access_error, disk_full},
  {errno_value::disk_quota,   file_not_found,          too_many_files,         too_many_files,         path_file_access_error, disk_full},
  {EFBIG,                     file_not_found,          too_many_files,         path_file_access_error, path_file_access_error, disk_full},
  // No further file can be open at the same time.
  {EMFILE,                    file_not_found,          too_many_files,         path_file_access_error, path_file_access_error, path_file_access_error},
  {ENFILE,                    file_not_found,          too_many_files,         path_file_access_error, path_file_access_error, path_file_access_error},
  // The drive has no medium ready, or a medium of a kind it cannot read.
  {errno_value::no_medium,    disk_not_ready,          disk_not_ready,         disk_not_ready,         disk_not_ready,         disk_not_ready},
  {errno_value::wrong_medium, disk_media_error,        disk_media_error,       disk_media_error,       disk_media_error,       disk_media_error},
  // The device behind the name does not exist.
  {ENXIO,                     device_unavailable,      device_unavailable,     device_unavailable,     device_unavailable,     device_unavailable},
  {ENODEV,                    device_unavailable,      device_unavailable,     device_unavailable,     device_unavailable,     device_unavailable},
  // A hardware failure: the device fails to write, or fails in another way.
  {EIO,                       device_io_error,         device_io_error,        device_io_error,        device_io_error,        device_fault},
  // The reader of a pipe has gone: like a full disk, the bytes have nowhere to go.
  {EPIPE,                     file_not_found,          too_many_files,         path_file_access_error, path_file_access_error, disk_full},
  // The system has no memory left for the request.
  {ENOMEM,                    out_of_memory,           out_of_memory,          out_of_memory,          out_of_memory,          out_of_memory},
};

// Any failure not named above: while opening, the last row of the opening table; otherwise the
// file system refused the request for another reason.
constexpr ErrnoRow kOtherwise =
  {0,                         file_not_found,          too_many_files,         path_file_access_error, path_file_access_error, path_file_access_error};
// clang-format on

int pick(const ErrnoRow& row, ChannelMode mode, FileStep step) {
  switch (step) {
    case FileStep::reading:
      return row.reading;
    case FileStep::writing:
      return row.writing;
    case FileStep::opening:
      break;
  }
  switch (mode) {
    case ChannelMode::sequential_input:
      return row.opening_input;
    case ChannelMode::sequential_output:
      return row.opening_output;
    case ChannelMode::record_access:
      return row.opening_record;
  }
  return row.opening_record;
}

}  // namespace

int error_for_errno(int errno_value, ChannelMode mode, FileStep step) {
  for (const ErrnoRow& row : kErrnoTable) {
    if (row.errno_value == errno_value) return pick(row, mode, step);
  }
  return pick(kOtherwise, mode, step);
}

}  // namespace tally
