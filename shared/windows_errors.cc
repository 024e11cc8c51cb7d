#include "shared/windows_errors.h"

#include <cerrno>

#include "shared/platform_errno.h"

namespace tally {
namespace {

struct WindowsErrorRow {
  std::uint32_t code;
  int errno_value;
};

using namespace windows_error;

// clang-format off
constexpr WindowsErrorRow kWindowsErrors[] = {
  // A name of the path is missing: the file, or a directory on the way (which the file layer
  // tells apart by asking about each component).
  {file_not_found,       ENOENT},
  {path_not_found,       ENOENT},
  {bad_netpath,          ENOENT},
  {bad_net_name,         ENOENT},
  {invalid_name,         ENOENT},
  {bad_pathname,         ENOENT},
  {filename_exced_range, ENOENT},
  {directory,            ENOTDIR},
  // Access refused: a read-only file opened for writing, a directory of that name, a
  // replacement the file system would not put in the old file's place.
  {access_denied,        EACCES},
  {unable_to_move_replacement,   EACCES},
  {unable_to_move_replacement_2, EACCES},
  {file_exists,          EEXIST},
  {already_exists,       EEXIST},
  {dir_not_empty,        EACCES},
  // Another program holds the file: opened without the sharing asked for, a locked range, a
  // mapped file, a busy device.
  {sharing_violation,    EBUSY},
  {lock_violation,       EDEADLK},
  {user_mapped_file,     EBUSY},
  {busy,                 EBUSY},
  {unable_to_remove_replaced, EBUSY},
  // The medium is write-protected.
  {write_protect,        EROFS},
  // No room: the disk is full, the directory takes no further entry, the quota is used up.
  {disk_full,            ENOSPC},
  {handle_disk_full,     ENOSPC},
  {cannot_make,          ENOSPC},
  {disk_quota_exceeded,  errno_value::disk_quota},
  {file_too_large,       EFBIG},
  // No further file can be open at the same time.
  {too_many_open_files,  EMFILE},
  // The drive has no medium ready, or one it cannot read.
  {not_ready,            errno_value::no_medium},
  {no_media_in_drive,    errno_value::no_medium},
  {wrong_disk,           errno_value::no_medium},
  {not_dos_disk,         errno_value::wrong_medium},
  {unrecognized_media,   errno_value::wrong_medium},
  // The drive or device does not exist.
  {invalid_drive,        ENODEV},
  {bad_unit,             ENODEV},
  {dev_not_exist,        ENODEV},
  {bad_dev_type,         ENODEV},  // a device where a file was asked for ("\\.\NUL")
  // A loop of links, or one that leads nowhere Windows can follow.
  {cant_resolve_filename, ELOOP},
  // The hardware fails.
  {write_fault,          EIO},
  {read_fault,           EIO},
  {crc,                  EIO},
  {seek,                 EIO},
  {sector_not_found,     EIO},
  {gen_failure,          EIO},
  {io_device,            EIO},
  // A position the file system cannot move to.
  {negative_seek,        EINVAL},
  {invalid_parameter,    EINVAL},
  // No memory for the request.
  {not_enough_memory,    ENOMEM},
  {outofmemory,          ENOMEM},
};
// clang-format on

}  // namespace

int errno_for_windows_error(std::uint32_t code) {
  for (const WindowsErrorRow& row : kWindowsErrors) {
    if (row.code == code) return row.errno_value;
  }
  return errno_value::for_windows_code(code);
}

}  // namespace tally
