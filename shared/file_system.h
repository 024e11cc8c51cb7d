#pragma once
/// The file-system seam: the few calls the file layer makes, behind an interface so that tests
/// can make any of them fail with a chosen errno and then look at what is left on disk.
///
/// Every call returns a value >= 0 on success and the negated errno of the failure otherwise.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tally {

enum class FileAccess { read_only, write_only, read_write };

struct FileStatus {
  bool is_directory = false;
  bool is_regular = false;
  unsigned permissions = 0;  // the permission bits (07777)
};

class FileSystem {
 public:
  virtual ~FileSystem() = default;

  /// Opens an existing file (no creation, no truncation); returns a handle. A directory is not
  /// a file: opening one gives -EISDIR in every access.
  virtual int open_existing(const std::string& path, FileAccess access) = 0;
  /// Creates a file that must not exist yet (exclusive create) with `permissions` less the
  /// process's umask; returns a handle.
  virtual int create_new(const std::string& path, FileAccess access, unsigned permissions) = 0;
  /// Reads up to `size` bytes at the handle's position; returns the count (0 at the end).
  virtual long read(int handle, void* data, std::size_t size) = 0;
  /// Reads up to `size` bytes at byte `offset` without moving the position; returns the count.
  virtual long read_at(int handle, void* data, std::size_t size, std::int64_t offset) = 0;
  /// Writes `size` bytes in one request; returns the count stored, which is short only when the
  /// file system stopped storing (a full disk), or the errno when nothing was stored.
  virtual long write(int handle, const void* data, std::size_t size) = 0;
  /// Sets the permission bits of an open file exactly.
  virtual int set_permissions(int handle, unsigned permissions) = 0;
  /// Makes the file's data durable.
  virtual int sync(int handle) = 0;
  /// Releases the handle whatever the result; a failure reports a write that did not complete.
  virtual int close(int handle) = 0;
  /// Replaces `to` by `from` atomically.
  virtual int rename(const std::string& from, const std::string& to) = 0;
  virtual int remove(const std::string& path) = 0;
  /// Status of the file `path` names, following symbolic links.
  virtual int status(const std::string& path, FileStatus& out) = 0;
  /// The target of the symbolic link `path`; -EINVAL when it is not a link.
  virtual int read_link(const std::string& path, std::string& out) = 0;
  /// The names in directory `path`, without "." and "..".
  virtual int list_directory(const std::string& path, std::vector<std::string>& names) = 0;
  /// The process's current directory, as an absolute path.
  virtual int current_directory(std::string& out) = 0;

  // Drive letters, on a file system that has them. Its paths then begin with the drive as their
  // first component ("/C:/BBS/USERS.DAT" for C:\BBS\USERS.DAT).

  /// True on a file system with drive letters; its current directory then begins with the
  /// current drive ("/C:/BBS").
  virtual bool has_drive_letters() { return false; }
  /// True when drive `drive` ('A' to 'Z') exists.
  virtual bool drive_exists(char drive) {
    (void)drive;
    return false;
  }
  /// The current directory of drive `drive` ("/D:/BBS"); -ENODEV when the drive does not exist.
  virtual int drive_directory(char drive, std::string& out) {
    (void)drive;
    (void)out;
    return -ENODEV;
  }
};

/// The real file system of the process, through the platform's own calls.
FileSystem& native_file_system();

}  // namespace tally
