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

/// Where the bytes of an output file go, found by find_output_target.
struct OutputTarget {
  int directory = -1;   // handle of the directory that holds the entry (release with close)
  std::string name;     // the entry in that directory, every symbolic link followed
  bool exists = false;  // a regular file of that name exists
  int in_place = -1;    // not a regular file (a device, a pipe): opened for writing in place
  unsigned owner = 0;   // of the existing regular file
  unsigned group = 0;
  unsigned permissions = 0;  // its permission bits (07777)
};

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

  // Replacing an output file. Every call below works on the directory handle that
  // find_output_target holds open, so no name is looked up twice.

  /// Walks the absolute `path` one component at a time, following each symbolic link itself:
  /// a link inside a sticky directory that others may write is followed only when it belongs to
  /// this process's user or to the directory's owner (-EACCES otherwise), and -ELOOP after 40
  /// links. The last entry is opened without following it and without blocking, so a pipe with
  /// no reader gives -ENXIO at once.
  virtual int find_output_target(const std::string& path, OutputTarget& out) = 0;
  /// Creates a temporary file in `directory` for writing, with permission bits 0600: unnamed
  /// when `name` is empty (-EOPNOTSUPP where the file system has no unnamed files), otherwise
  /// exclusively under `name`. Named ones are removed by remove_pending_temporary_files.
  virtual int create_temporary(int directory, const std::string& name) = 0;
  /// Gives the file the owner and group, as far as this process may: both, else the group
  /// only, else neither (which is no failure).
  virtual int set_owner(int handle, unsigned owner, unsigned group) = 0;
  /// Gives the unnamed temporary file `handle` the name `name` in `directory`.
  virtual int link_temporary(int handle, int directory, const std::string& name) = 0;
  /// Replaces `to` by `from`, both in `directory`, atomically.
  virtual int rename_in(int directory, const std::string& from, const std::string& to) = 0;
  virtual int remove_in(int directory, const std::string& name) = 0;
  /// Whether this process may create a file in `directory` (the handle find_output_target
  /// holds): 0, or -EACCES or -EROFS. Creates nothing; a file system that cannot tell says 0.
  virtual int may_create_in(int directory) {
    (void)directory;
    return 0;
  }
  /// Makes the directory's entries durable (after a rename in it).
  virtual int sync_directory(int directory) = 0;
  /// The names in `directory`, without "." and "..".
  virtual int list_in(int directory, std::vector<std::string>& names) = 0;
  /// The permission bits a new file gets: 0666 less the process's umask.
  virtual unsigned new_file_permissions() = 0;
  /// This process's id, and whether process `pid` has ended.
  virtual int process_id() = 0;
  virtual bool process_gone(int pid) = 0;
};

/// The real file system of the process, through the platform's own calls.
FileSystem& native_file_system();

/// Removes every named temporary file the real file system created that is not yet renamed
/// or removed. Async-signal-safe: the signal handlers call it before the process ends.
void remove_pending_temporary_files();

}  // namespace tally
