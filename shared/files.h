#pragma once
/// The file layer: what the channel table asks of the system's files, in the terms it works in.
/// A name is resolved by the system's name rules; an input is found and opened for reading; an
/// output file is begun (the way to its place walked, the temporary file that takes its bytes
/// made), written, and then committed in the old file's place or discarded, which leaves the old
/// file as it was; a probe walks the way beginning would and stops before anything is made.
///
/// Every call that returns an int or a long returns a value >= 0 on success and the negated errno
/// of the failure otherwise, or one of the layer's own codes below. file_system_linux.cc and
/// file_system_win.cc implement it, each in its system's own way.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "shared/drive_map.h"
#include "shared/file_names.h"

namespace tally {

/// An input that is not a regular file once links are followed (a pipe, a socket, a device, a
/// directory), negated like an errno. It is no errno of the system.
inline constexpr int kNotRegularFile = 4096 + 1;
/// An input whose directory exists but whose own name leads nowhere (a broken link included).
inline constexpr int kNoSuchFile = 4096 + 2;

/// Where a failure is to be told: the path to name (a missing directory as far as it was found,
/// a directory that may not be written, else the file) and, when a step of the way or the object
/// itself was refused, the reason in words.
struct FileFailure {
  std::string path;
  std::string refusal;
};

/// What open_input is asked to do and what it met.
struct InputOpening {
  // In: a process running as root takes this input's owner's authority.
  bool take_owner = false;
  // Out: the file as found, each component as it is stored, or the directory where finding it
  // failed; a refusal of a step of the way or of the file, in words.
  std::string path;
  std::string refusal;
  std::string account;     // the account whose authority the process took (empty: none)
  std::int64_t size = -1;  // the file's size at the opening, from its handle; -1: not known
};

/// An output file being written. Destroying it discards it: the temporary file goes and the
/// target keeps its old bytes. A committed one may still hold its directory, for the next
/// output file begun beside it.
class PendingOutput {
 public:
  virtual ~PendingOutput() = default;
  /// Writes `size` bytes in one request; returns the count stored, which is short only when the
  /// file system stopped storing (a full disk), or the errno when nothing was stored.
  virtual long write(const void* data, std::size_t size) = 0;
  /// Puts the bytes written in the target's place: a file written in place is closed; a
  /// replacement gets the old file's owner, group, permission bits (0777 at most) and
  /// attributes (or, new, 0666 less the umask), is made durable, named, renamed over the target,
  /// and the directory made durable. Returns 0 or the negated errno of the step that failed:
  /// before the rename, destroying it then leaves the target as it was; after it (the
  /// directory's sync), the target is the new file. Called once, after the last write.
  virtual int commit() = 0;
  /// The target as found, each component as it is stored: the words of its failures.
  std::string path;
};

/// The file layer of one system.
class Files {
 public:
  explicit Files(bool drive_letters) : drive_letters_(drive_letters) {}
  virtual ~Files() = default;
  Files(const Files&) = delete;
  Files& operator=(const Files&) = delete;

  /// True on a system with drive letters of its own (Windows): its paths begin with the drive
  /// as their first component ("/C:/BBS/USERS.DAT" for C:\BBS\USERS.DAT).
  bool has_drive_letters() const { return drive_letters_; }

  /// Resolves a non-empty `name` by the system's rules (resolve_name_for), with the drives of
  /// `drives` where the system has none of its own. Returns 0, or -errno when the current
  /// directory cannot be had (-ENODEV for a drive that does not exist), with `failure.path` the
  /// name (a drive) or "." (the current directory); raises as the resolvers do.
  virtual int resolve(std::string_view name, const DriveMap& drives, ResolvedName& out,
                      FileFailure& failure) = 0;

  /// Finds the input at the resolved `path` (locate_file, LookFor::input) and opens it for
  /// reading; returns its handle. Only a regular file is opened, never by a call that could
  /// block or reach a device. Where the system has owners, each directory and link on the way
  /// is a safe step (-EACCES with `out.refusal` otherwise); with `out.take_owner` a process
  /// running as root refuses a file anyone may write and, when the file belongs to another
  /// account, takes that account's identity for good before the file is opened, naming it in
  /// `out.account`. -kNoSuchFile when the file is missing; `out.path` names what failed.
  virtual int open_input(const std::string& path, InputOpening& out) = 0;
  /// Reads up to `size` bytes at byte `offset`; returns the count (0 at the end).
  virtual long read_at(int handle, void* data, std::size_t size, std::int64_t offset) = 0;
  /// Releases an input's handle whatever the result; a failure is the system's report of one.
  virtual int close(int handle) = 0;

  /// Begins the output file at the resolved `path`: finds where its bytes go (the name as
  /// stored, a link followed only along a safe step, -EISDIR for a directory), and either opens
  /// an object that cannot be replaced (a device, a pipe: -ENXIO at once without a reader) to be
  /// written in place, or makes the temporary file that replaces a regular file, clearing the
  /// temporary files of ended runs there. `beside`, the output committed last, gives its
  /// directory when the new one is in the same place. Returns 0 with `out` set, or the negated
  /// errno with `failure` saying what to name.
  virtual int begin_output(const std::string& path, std::unique_ptr<PendingOutput> beside,
                           std::unique_ptr<PendingOutput>& out, FileFailure& failure) = 0;
  /// Whether begin_output would succeed at the resolved `path`, by its own walk and with its
  /// words, making nothing. On Linux nothing is opened for writing: an object written in place
  /// is looked at without opening it, and the permissions are checked as this process; Windows
  /// can tell only by opening an existing target for writing, which it closes unwritten. 0 with
  /// `failure.path` the target as found, or the -errno beginning would meet, `failure` as
  /// begin_output gives it.
  virtual int probe_output(const std::string& path, FileFailure& failure) = 0;

 private:
  bool drive_letters_;
};

/// The steps of a native file layer, by kind: a test can make any of them fail.
enum class FileCall {
  open_input,
  read_at,
  write,
  set_permissions,
  sync,
  close,
  status,
  read_link,
  list_directory,
  current_directory,
  find_output_target,
  create_temporary,
  set_owner,
  link_temporary,
  rename_in,
  remove_in,
  sync_directory,
  list_in,
  set_attributes,
  remove_if_abandoned,
  find_output_target_in,
  may_create_in,
};
inline constexpr std::size_t kFileCallKinds = static_cast<std::size_t>(FileCall::may_create_in) + 1;

/// What a test makes of a native file layer's steps. The layer asks before each step.
class CallScript {
 public:
  virtual ~CallScript() = default;
  /// 0 lets the step go on; an errno makes it fail with that errno (a close still releases its
  /// handle). For a write, `size` is the count asked for, which the script may lower: only that
  /// many bytes are then stored.
  virtual int before(FileCall call, std::size_t& size) = 0;
  /// The random part of the next temporary file's name (its low 48 bits are used).
  virtual std::uint64_t salt() = 0;
};

/// How a native file layer asks its script, if it has one, before each step.
struct ScriptedSteps {
  CallScript* script = nullptr;
  /// 0, or the negated errno the script makes step `call` fail with.
  int fault(FileCall call) const;
  /// For a write of `size` bytes: 0, lowering `size` where the script stores fewer, or the
  /// negated errno the write fails with.
  int write_fault(std::size_t& size) const;
  /// The random part of the next temporary file's name: the script's, else random_salt.
  std::uint64_t salt() const;
};

/// For the native layers: locates `path` (locate_file), `where` then being the path as found, or
/// the directory that failed where it is known, else `path`. Returns 0 or -errno.
int locate_for(FileNames& names, const std::string& path, LocatedFile& located, LookFor purpose,
               std::string& where);

/// For the native layers: the input at `path`, located, opened by `open` (the system's opening
/// of a regular file at the path as found). A missing file, a name that leads nowhere (a broken
/// link) included, is -kNoSuchFile; `out.path` names what was found or failed.
int open_located_input(FileNames& names, const std::string& path, InputOpening& out,
                       const std::function<int(const std::string& found)>& open);

/// The system's own file layer; with `script`, which must outlive it, its steps are scripted.
std::unique_ptr<Files> native_files(CallScript* script = nullptr);

/// Removes every named temporary file the native file layers created that is not yet renamed
/// or removed. Async-signal-safe: the signal handlers call it before the process ends.
void remove_pending_temporary_files();

/// A fresh random part for a temporary file's name (its low 48 bits are used), from the
/// system's random source (random_salt_posix.cc, random_salt_win.cc).
std::uint64_t random_salt();

}  // namespace tally
