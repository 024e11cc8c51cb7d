#pragma once
/// The file-system seam: the few calls the file layer makes, behind small interfaces so that
/// tests can make any of them fail with a chosen errno and then look at what is left on disk.
///
/// Every call that returns an int or a long returns a value >= 0 on success and the negated errno
/// of the failure otherwise; has_drive_letters, drive_exists and process_gone answer with a bool,
/// new_file_permissions with the bits.
///
/// file_system_linux.cc is Linux's own (O_PATH, AT_EMPTY_PATH, /proc/self/fd, O_TMPFILE,
/// F_OFD_SETLK), hence its name. It falls back where a kernel or file system lacks one of them:
/// without O_TMPFILE create_temporary says -EOPNOTSUPP and the caller asks for a named file, and
/// linkat links through /proc/self/fd where an empty path is refused. file_system_win.cc makes the
/// same calls with wide-character Win32 functions: a target's directory is held by its path (Win32
/// opens no name relative to a directory handle), temporary files are named and hidden from the
/// start, the rename is put_in_place (windows_replace.h), set_owner and sync_directory do nothing,
/// writers hold no locks (process_gone decides), and Windows error codes become errno values
/// through windows_errors.h.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace tally {

enum class FileAccess { read_only, write_only, read_write };

/// An extended attribute an output file carries over to its replacement: the access ACL
/// ("system.posix_acl_access", as the system stores it) and the "user." attributes.
struct FileAttribute {
  std::string name;
  std::string value;
};

/// open_existing's refusal of an input that is not a regular file once links are followed (a
/// pipe, a socket, a device, a directory), negated like an errno. It is no errno of the system.
inline constexpr int kNotRegularFile = 4096 + 1;

/// Where the bytes of an output file go, found by find_output_target.
struct OutputTarget {
  int directory = -1;   // handle of the directory that holds the entry (release with close)
  std::string name;     // the entry in that directory, every symbolic link followed
  bool exists = false;  // a regular file of that name exists
  int in_place = -1;    // not a regular file (a device, a pipe): opened for writing in place
  unsigned owner = 0;   // of the existing regular file
  unsigned group = 0;
  unsigned permissions = 0;               // its permission bits (07777)
  std::vector<FileAttribute> attributes;  // of the existing regular file, kept on replacement
  // The entry lies in the directory the path's directory part names (no link followed at the
  // last component): `directory` may then serve another target there (find_output_target_in).
  bool direct = false;
  // When find_output_target refused a link or an entry for its owner: the reason, in words.
  std::string refusal;
  // The path of `directory`, every link followed, for the words of a failure there (making the
  // temporary file): empty where the file system does not say.
  std::string directory_path;
};

/// What open_input is asked to do and what it met.
struct InputOpening {
  // In: the process takes this input's owner's authority when it runs as root (take_owner).
  bool take_owner = false;
  std::string refusal;     // a step of the way, or the file, refused: the reason, in words
  std::string account;     // the account whose authority the process took (empty: none)
  std::int64_t size = -1;  // the file's size at the opening, from its handle; -1: not known
};

struct FileStatus {
  bool is_directory = false;
  bool is_regular = false;
  unsigned permissions = 0;  // the permission bits (07777)
};

// The seam is cut where its callers are: each interface below is what one kind of caller (or a
// test double) needs, and a caller takes only the ones it uses. `FileSystem` bundles one of each.

/// Opening an existing file and reading it.
class FileReading {
 public:
  virtual ~FileReading() = default;
  /// Opens an existing file (no creation, no truncation); returns a handle. Read-only, the open
  /// never blocks and only a regular file is opened: anything else, a directory included, gives
  /// -kNotRegularFile (on Linux it is open_input without its options). For writing, a directory
  /// gives -EISDIR.
  virtual int open_existing(const std::string& path, FileAccess access) = 0;
  /// Opens the input `path` for reading as open_existing(read_only) does, and tells what it met
  /// in `out`. Where the system has owners (Linux) the walk to it is the walk to an output target
  /// (find_output_target: each directory and link on the way a safe step, -EACCES with
  /// `out.refusal` otherwise), the last entry is looked at without opening its object, and only a
  /// regular file is then opened, through that same look. With `out.take_owner`, a process
  /// running as root refuses a file that anyone may write (-EACCES, with the reason) and, when the
  /// file belongs to another account, takes that account's identity for good (its groups, group
  /// and user) before the file is opened, naming it in `out.account`. Elsewhere it is
  /// open_existing.
  virtual int open_input(const std::string& path, InputOpening& out) {
    (void)out;
    return open_existing(path, FileAccess::read_only);
  }
  /// Reads up to `size` bytes at the handle's position; returns the count (0 at the end).
  virtual long read(int handle, void* data, std::size_t size) = 0;
  /// Reads up to `size` bytes at byte `offset` without moving the position; returns the count.
  virtual long read_at(int handle, void* data, std::size_t size, std::int64_t offset) = 0;
};

/// Writing through a handle, and releasing any handle the file system gave (a file's or a
/// directory's).
class FileWriting {
 public:
  virtual ~FileWriting() = default;
  /// Writes `size` bytes in one request; returns the count stored, which is short only when the
  /// file system stopped storing (a full disk), or the errno when nothing was stored.
  virtual long write(int handle, const void* data, std::size_t size) = 0;
  /// Makes the file's data durable.
  virtual int sync(int handle) = 0;
  /// Releases the handle whatever the result; a failure reports a write that did not complete.
  virtual int close(int handle) = 0;
};

/// Names and directories, by path.
class FileNames {
 public:
  virtual ~FileNames() = default;
  /// Status of the file `path` names, following symbolic links.
  virtual int status(const std::string& path, FileStatus& out) = 0;
  /// The target of the symbolic link `path`; -EINVAL when it is not a link.
  virtual int read_link(const std::string& path, std::string& out) = 0;
  /// The names in directory `path`, without "." and "..".
  virtual int list_directory(const std::string& path, std::vector<std::string>& names) = 0;
  /// The process's current directory, as an absolute path.
  virtual int current_directory(std::string& out) = 0;
};

/// Drive letters, on a file system that has them. Its paths then begin with the drive as their
/// first component ("/C:/BBS/USERS.DAT" for C:\BBS\USERS.DAT).
class DriveLetters {
 public:
  virtual ~DriveLetters() = default;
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

// Replacing an output file. Every call from here on works on the directory handle that
// find_output_target holds open, so no name is looked up twice.

/// Finding where an output file's bytes go.
class OutputTargets {
 public:
  virtual ~OutputTargets() = default;
  /// Walks the absolute `path` one component at a time, following each symbolic link itself:
  /// a link inside a sticky directory that others may write is followed only when it belongs to
  /// this process's user or to the directory's owner (-EACCES otherwise), and -ELOOP after 40
  /// links. Each step is a safe transition: from a directory or link whose owner is neither
  /// root nor this process's user, only to an entry of the same owner (-EACCES otherwise, with
  /// `out.refusal` saying which);
  /// the last entry only when it is written in place (a regular file is replaced by a rename).
  /// A path that ends in a directory gives -EISDIR. The last entry is opened without following
  /// it and without blocking, so a pipe with no reader gives -ENXIO at once; an existing
  /// regular file's access ACL and "user." attributes are read into `out.attributes`.
  virtual int find_output_target(const std::string& path, OutputTarget& out) = 0;
  /// find_output_target for `path` where `directory` is the handle of the directory its
  /// directory part names, which an earlier find_output_target gave (a direct target's, kept
  /// open): only the last component is walked. The call takes the handle, whatever its result;
  /// -EOPNOTSUPP where the file system walks only whole paths, or where the directory part no
  /// longer names that directory (replaced or renamed since): the caller then walks the path.
  virtual int find_output_target_in(int directory, const std::string& path, OutputTarget& out) = 0;
  /// Whether an output file could be written at `path`, by the walk of find_output_target and
  /// with its refusals (`refusal` saying why), but opening nothing for writing and creating
  /// nothing: an entry written in place is looked at without opening it (a pipe's reader sees
  /// nothing) and the permission checks are made as this process: 0, or the -errno the opening
  /// would meet. Where it is the target's directory that may not be written (a new file, or the
  /// replacement's rename), `refusing_directory` is that directory's path. -EOPNOTSUPP where the
  /// file system cannot tell without opening: the caller then asks find_output_target and
  /// may_create_in.
  virtual int check_output_target(const std::string& path, std::string& refusal,
                                  std::string& refusing_directory) {
    (void)path;
    (void)refusal;
    (void)refusing_directory;
    return -EOPNOTSUPP;
  }
};

/// Making the temporary file that becomes the output file.
class FileCreation {
 public:
  virtual ~FileCreation() = default;
  /// Whether this process may create a file in `directory` (the handle find_output_target
  /// holds): 0, or -EACCES or -EROFS. Creates nothing; a file system that cannot tell says 0.
  virtual int may_create_in(int directory) {
    (void)directory;
    return 0;
  }
  /// Creates a temporary file in `directory` for writing, with permission bits 0600: unnamed
  /// when `name` is empty (-EOPNOTSUPP where the file system has no unnamed files), otherwise
  /// exclusively under `name` (-EEXIST also when a cleaner held it at once). Named ones are
  /// removed by remove_pending_temporary_files. Where the system has locks, the file is locked
  /// for as long as this process may still rename it (see remove_if_abandoned).
  virtual int create_temporary(int directory, const std::string& name) = 0;
};

/// What the replacement keeps of the file it replaces: owner, group, bits and attributes.
class FileKeeping {
 public:
  virtual ~FileKeeping() = default;
  /// Gives the file the owner and group, as far as this process may: both, else the group
  /// only, else neither (which is no failure).
  virtual int set_owner(int handle, unsigned owner, unsigned group) = 0;
  /// Sets the permission bits of an open file exactly.
  virtual int set_permissions(int handle, unsigned permissions) = 0;
  /// Gives the file the extended attributes of the file it replaces; an attribute the file
  /// system does not support is skipped. Where there are none, there is nothing to do.
  virtual int set_attributes(int handle, const std::vector<FileAttribute>& attributes) {
    (void)handle;
    return attributes.empty() ? 0 : -EOPNOTSUPP;
  }
};

/// The entries of the target's directory: naming, renaming and removing, and making them durable.
class EntryChanges {
 public:
  virtual ~EntryChanges() = default;
  /// Gives the unnamed temporary file `handle` the name `name` in `directory`.
  virtual int link_temporary(int handle, int directory, const std::string& name) = 0;
  /// Replaces `to` by `from`, both in `directory`, atomically.
  virtual int rename_in(int directory, const std::string& from, const std::string& to) = 0;
  virtual int remove_in(int directory, const std::string& name) = 0;
  /// Makes the directory's entries durable (after a rename in it).
  virtual int sync_directory(int directory) = 0;
};

/// Finding the temporary files that runs which have ended left in the target's directory.
class StaleTemporaries {
 public:
  virtual ~StaleTemporaries() = default;
  /// The names in `directory`, without "." and "..".
  virtual int list_in(int directory, std::vector<std::string>& names) = 0;
  /// Removes the temporary file `name` in `directory` when no live writer holds it (its lock can
  /// be taken): 0 when removed, -EAGAIN while a writer holds it, -EOPNOTSUPP where writers hold
  /// no locks (the caller then asks whether the process that made it has gone).
  virtual int remove_if_abandoned(int directory, const std::string& name) {
    (void)directory;
    (void)name;
    return -EOPNOTSUPP;
  }
};

/// What the file layer asks of processes: this one's umask and id, and whether another has ended.
class ProcessFacts {
 public:
  virtual ~ProcessFacts() = default;
  /// The permission bits a new file gets: 0666 less the process's umask.
  virtual unsigned new_file_permissions() = 0;
  /// This process's id, and whether process `pid` has ended.
  virtual int process_id() = 0;
  virtual bool process_gone(int pid) = 0;
};

/// One of each interface: what the channel table works with. A test double that changes a few
/// calls implements only their interfaces and takes the others from the file system it wraps.
struct FileSystem {
  FileReading* reading;
  FileWriting* writing;
  FileNames* names;
  DriveLetters* drives;
  OutputTargets* targets;
  FileCreation* creation;
  FileKeeping* keeping;
  EntryChanges* entries;
  StaleTemporaries* stale;
  ProcessFacts* processes;
};

/// Every interface at once: the base of a file system that implements them all (the native ones).
class EveryFileInterface : public FileReading,
                           public FileWriting,
                           public FileNames,
                           public DriveLetters,
                           public OutputTargets,
                           public FileCreation,
                           public FileKeeping,
                           public EntryChanges,
                           public StaleTemporaries,
                           public ProcessFacts {};

/// The file system whose every interface `all` implements.
template <class All>
FileSystem file_system_of(All& all) {
  return {&all, &all, &all, &all, &all, &all, &all, &all, &all, &all};
}

/// The real file system of the process, through the platform's own calls.
FileSystem native_file_system();

/// Removes every named temporary file the real file system created that is not yet renamed
/// or removed. Async-signal-safe: the signal handlers call it before the process ends.
void remove_pending_temporary_files();

}  // namespace tally
