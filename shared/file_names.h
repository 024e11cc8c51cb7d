#pragma once
/// File names: how a name given to open_file_channel becomes the path the file system is asked
/// for. Both "\" and "/" separate components, relative names start at the current directory,
/// "." and ".." are applied to the text, and existing components are found without regard to
/// ASCII case, so a user file stored as USERS.DAT is found under the name users.dat.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "shared/drive_map.h"

namespace tally {

struct FileStatus {
  bool is_directory = false;
  bool is_regular = false;
  unsigned permissions = 0;  // the permission bits (07777)
};

/// What resolving and locating a name asks of the system, by path: each native file layer
/// answers it with its own calls. Every call returns 0 or the negated errno.
class FileNames {
 public:
  virtual ~FileNames() = default;
  /// Status of the file `path` names, following symbolic links.
  virtual int status(const std::string& path, FileStatus& out) = 0;
  /// The target of the symbolic link `path`; -EINVAL when it is not a link.
  virtual int read_link(const std::string& path, std::string& out) = 0;
  /// The names in directory `path`, without "." and "..".
  virtual int list_directory(const std::string& path, std::vector<std::string>& names) = 0;
  /// The process's current directory, as an absolute path (on a system with drive letters
  /// beginning with the current drive, "/C:/BBS").
  virtual int current_directory(std::string& out) = 0;
};

/// The drive letters of a system that has them.
class DriveLetters {
 public:
  virtual ~DriveLetters() = default;
  /// True when drive `drive` ('A' to 'Z') exists.
  virtual bool drive_exists(char drive) = 0;
  /// The current directory of drive `drive` ("/D:/BBS"); -ENODEV when the drive does not exist.
  virtual int drive_directory(char drive, std::string& out) = 0;
};

/// The longest full path a name may resolve to.
inline constexpr std::size_t kMaxFullPath = 129;

/// True for a device name: five characters or more, the fifth ":", the first four one of KYBD,
/// SCRN, CONS, COM1, COM2, LPT1, LPT2, LPT3, PIPE without regard to case.
bool is_device_name(std::string_view name);

/// True for a path component that Windows takes as a device, not a file: CON, PRN, AUX, NUL,
/// COM1 to COM9, LPT1 to LPT9, CONIN$ or CONOUT$, in any case, alone or with an extension,
/// blanks before the extension or trailing dots and blanks included ("nul.txt", "Con .x",
/// "aux.").
bool is_windows_device_component(std::string_view component);

/// A name resolved to its full path.
struct ResolvedName {
  std::string path;  // absolute, "/" between components, spelled as the name gives it
  std::string key;   // path upper-cased: the same file open twice has the same key
};

/// Resolves a non-empty `name` against the absolute directory `current_dir` (used only for a
/// name that does not begin with a separator). Raises error::bad_file_name for a refused byte or
/// character, a wildcard, ".." above the root, or a full path longer than kMaxFullPath.
///
/// With a non-empty `drives`, a name that starts with a letter and ":" is on that drive: the
/// rest counts from the drive's host directory (whether or not it starts with a separator),
/// ".." may not climb above it (error::bad_file_name), the full DOS form ("C:\" and the path)
/// may not be longer than kMaxFullPath (error::bad_file_name), and a letter the map leaves out
/// raises error::device_unavailable.
ResolvedName resolve_file_name(std::string_view name, const std::string& current_dir,
                               const DriveMap& drives = {});

/// The drive letter a name begins with ("d:bbs" gives 'D'), upper-cased; 0 when it names none.
char drive_of_name(std::string_view name);

/// True when resolving `name` by the DOS rules needs the current directory of its drive: what
/// follows the drive (if any) is empty or does not begin with a separator.
bool needs_drive_directory(std::string_view name);

/// Resolves a non-empty `name` by the DOS rules: the drive the name gives, else `drive` (the
/// current drive); then, unless the rest begins with a separator, `drive_dir`, that drive's
/// current directory ("/D:/BBS"). The path has the drive as its first component ("/D:/BBS/X")
/// and ".." never goes above it. Raises 64 as resolve_file_name does; the limit of kMaxFullPath
/// counts the DOS form of the path ("D:\BBS\X"). A component that is a Windows device
/// (is_windows_device_component) raises error::device_unavailable for the path in its DOS form,
/// the reason naming the component, so that the file system is never asked for a device.
ResolvedName resolve_dos_file_name(std::string_view name, char drive, const std::string& drive_dir);

/// The DOS form of a path with a drive: "/D:/BBS/X" gives "D:\BBS\X", "/D:" gives "D:\".
std::string dos_form(const std::string& path);

/// Resolves a non-empty `name` by the system's rules. With `letters`, the system's own drive
/// letters (Windows), these are the DOS rules and `drives` does not apply. Otherwise the name
/// resolves against the process's current directory, with the drives of `drives`
/// (resolve_file_name). Returns 0, or -errno when the current directory cannot be had (-ENODEV
/// for a drive that does not exist); raises as the two resolvers do.
int resolve_name_for(FileNames& fs, DriveLetters* letters, std::string_view name,
                     const DriveMap& drives, ResolvedName& out);

/// Where a resolved path leads on disk.
struct LocatedFile {
  std::string path;     // each existing component as it is stored; a missing last one as given
  bool exists = false;  // the last component exists (a symbolic link counts, even a broken one)
};

/// What locate_file looks for: a file to read or one to write.
enum class LookFor { output, input };

/// Matches each component of `resolved` (from resolve_file_name) exactly when that name exists,
/// else with the first entry of its directory (in byte order) equal without regard to ASCII
/// case that is a directory (on the way) or a regular file (the last component), links
/// followed. For an input, where no regular file has the name, the first other object that is
/// no directory (a pipe, a device, a socket, or a link to one) is the file, so that opening it
/// tells what it is; an output's other spelling is only ever a regular file, so that no one who
/// may add a name beside it can put another object in its place. Returns 0, or -errno: -ENOENT
/// or -ENOTDIR when a directory of the path does not exist (`out.path` is then that directory,
/// as far as it was found), the failure of listing a directory (never taken for a missing name),
/// or the failure of asking about a component.
int locate_file(FileNames& fs, const std::string& resolved, LocatedFile& out,
                LookFor purpose = LookFor::output);

/// The directory part of `path` ("/" for a file in the root) and the last component.
std::string directory_of(const std::string& path);
std::string last_component(const std::string& path);

}  // namespace tally
