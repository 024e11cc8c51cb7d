#include "shared/file_names.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <initializer_list>
#include <vector>

#include "shared/drive_map.h"
#include "shared/runtime_errors.h"

namespace tally {
namespace {

char upper_ascii(char c) {
  return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

bool is_separator(char c) {
  return c == '/' || c == '\\';
}

// Bytes a name may not hold: control bytes, DEL and everything above, the double quote, the
// characters the old command line used as punctuation, and the wildcards (a pattern names no
// single file, so opening one is refused the same way).
bool is_refused(char c) {
  const auto byte = static_cast<unsigned char>(c);
  if (byte < 0x20 || byte >= 0x7F) return true;
  constexpr std::string_view kRefused = "\"+,:;<=>[]|*?";
  return kRefused.find(c) != std::string_view::npos;
}

// The parts joined into one text (appended one by one: g++ 12 warns falsely, with -Wrestrict,
// on a chain of + that starts with a literal).
std::string joined_text(std::initializer_list<std::string_view> parts) {
  std::string text;
  for (std::string_view part : parts) text.append(part);
  return text;
}

// The reason a refused byte gives, naming the byte.
[[noreturn]] void refuse_byte(char c) {
  const auto byte = static_cast<unsigned char>(c);
  char found[16];
  if (byte < 0x20 || byte >= 0x7F) {
    std::snprintf(found, sizeof found, "byte 0x%02X", static_cast<unsigned>(byte));
  } else {
    std::snprintf(found, sizeof found, "\"%c\"", c);
  }
  raise_runtime_error_for(error::bad_file_name,
                          joined_text({"a name may hold only printable ASCII characters, without "
                                       "\" + , : ; < = > [ ] | * ? (found ",
                                       found, ")"}));
}

void refuse_refused_bytes(std::string_view name) {
  for (char c : name) {
    if (is_refused(c)) refuse_byte(c);
  }
}

[[noreturn]] void refuse_length(const std::string& full_name, std::size_t length) {
  raise_runtime_error_for(error::bad_file_name,
                          joined_text({"the full name ", full_name, " is ", std::to_string(length),
                                       " characters, at most ", std::to_string(kMaxFullPath)}));
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (upper_ascii(a[i]) != upper_ascii(b[i])) return false;
  }
  return true;
}

// Splits on both separators; an empty component (two separators in a row) stays.
std::vector<std::string> split_components(std::string_view text) {
  std::vector<std::string> parts(1);
  for (char c : text) {
    if (is_separator(c)) {
      parts.emplace_back();
    } else {
      parts.back() += c;
    }
  }
  return parts;
}

std::string join(const std::string& built, const std::string& component) {
  return built + "/" + component;
}

// The kind of entry another spelling of a name must be to be taken for it.
enum class Wanted { directory, regular_file, input_file };

// The entry of `dir` that equals `name` without regard to case and is of the kind wanted (links
// followed; a link to nowhere counts as a file, as the name as spelled does); the first in
// byte order when several do, so the same name always finds the same file. Returns 1 when
// found, 0 when there is none, -ENOTDIR when only entries of other kinds are, or the -errno of
// listing the directory.
int find_ignoring_case(FileNames& fs, const std::string& dir, const std::string& name,
                       Wanted wanted, std::string& found) {
  std::vector<std::string> names;
  const int r = fs.list_directory(dir, names);
  if (r < 0) return r;
  std::sort(names.begin(), names.end());
  bool others = false;
  std::string special;  // an input's first other object that is no directory
  for (const std::string& entry : names) {
    if (!equal_ignoring_case(entry, name)) continue;
    const std::string path = join(dir == "/" ? std::string() : dir, entry);
    FileStatus st;
    std::string target;
    const int known = fs.status(path, st);
    const bool wanted_kind =
        known == 0
            ? (wanted == Wanted::directory ? st.is_directory : st.is_regular)
            : wanted != Wanted::directory && known == -ENOENT && fs.read_link(path, target) == 0;
    if (wanted_kind) {
      found = entry;
      return 1;
    }
    // An input's other object, or one that cannot be looked at (a link into a directory this
    // process may not search): opening it tells what it is.
    if (wanted == Wanted::input_file && (known != 0 || !st.is_directory) && special.empty())
      special = entry;
    others = true;
  }
  if (!special.empty()) {
    found = special;
    return 1;
  }
  return others ? -ENOTDIR : 0;
}

// Applies the components of `rest` to `path`: "." is dropped, ".." drops the component
// before it (64 when there is none: above `root`, "the root" or "drive C:").
void apply_components(std::vector<std::string>& path, std::string_view rest,
                      std::string_view root = "the root") {
  for (std::string& part : split_components(rest)) {
    if (part == ".") continue;
    if (part == "..") {
      if (path.empty())
        raise_runtime_error_for(error::bad_file_name,
                                joined_text({"\"..\" would climb above ", root}));
      path.pop_back();
      continue;
    }
    path.push_back(std::move(part));
  }
}

std::string joined(const std::vector<std::string>& path, char separator) {
  std::string text;
  for (std::size_t i = 0; i < path.size(); ++i) {
    if (i > 0) text += separator;
    text += path[i];
  }
  return text;
}

ResolvedName with_key(ResolvedName resolved) {
  resolved.key = resolved.path;
  std::transform(resolved.key.begin(), resolved.key.end(), resolved.key.begin(), upper_ascii);
  return resolved;
}

// A drive letter and a colon, with a map of drives: without one such a name is refused for its
// colon like any other.
bool is_drive_name(std::string_view name, const DriveMap& drives) {
  if (name.size() < 2 || name[1] != ':') return false;
  const char letter = upper_ascii(name[0]);
  return letter >= 'A' && letter <= 'Z' && !drive_map_is_empty(drives);
}

// A name on a mapped drive. The rest always counts from the drive's root directory (a drive has
// no current directory here, so "C:BBS" is "C:\BBS"); the length limit applies to the name as
// the DOS program sees it, "C:\" and the path, not to the host directory it leads to.
ResolvedName resolve_drive_name(std::string_view name, const DriveMap& drives) {
  std::string_view rest = name.substr(2);
  refuse_refused_bytes(rest);
  const std::string drive = {upper_ascii(name[0]), ':'};
  const std::string* root = drive_root(drives, name[0]);
  if (root == nullptr)
    raise_runtime_error_for(error::device_unavailable,
                            joined_text({"drive ", drive, " is not mapped (add it to ",
                                         kDriveMapVariable, ", see tallymon(1))"}));
  // Every separator after the drive leads to its root: the root's own "/" is the only one.
  while (!rest.empty() && is_separator(rest.front())) rest.remove_prefix(1);
  std::vector<std::string> path;
  if (!rest.empty()) apply_components(path, rest, joined_text({"drive ", drive}));
  const std::string below_root = joined(path, '/');
  if (3 + below_root.size() > kMaxFullPath) {
    std::string dos_name = joined_text({drive, "\\", below_root});
    std::replace(dos_name.begin(), dos_name.end(), '/', '\\');
    refuse_length(dos_name, dos_name.size());
  }

  ResolvedName resolved;
  resolved.path = *root;
  if (!path.empty()) {
    if (resolved.path != "/") resolved.path += '/';
    resolved.path += below_root;
  }
  return with_key(std::move(resolved));
}

}  // namespace

bool is_device_name(std::string_view name) {
  if (name.size() < 5 || name[4] != ':') return false;
  static constexpr std::array<std::string_view, 9> kDevices = {
      "KYBD", "SCRN", "CONS", "COM1", "COM2", "LPT1", "LPT2", "LPT3", "PIPE"};
  return std::any_of(kDevices.begin(), kDevices.end(), [&](std::string_view device) {
    return equal_ignoring_case(device, name.substr(0, 4));
  });
}

bool is_windows_device_component(std::string_view component) {
  // Windows drops trailing dots and blanks of a name, and the blanks before its extension.
  component = component.substr(0, component.find('.'));
  while (!component.empty() && component.back() == ' ') component.remove_suffix(1);
  static constexpr std::array<std::string_view, 6> kNamed = {"CON", "PRN",    "AUX",
                                                             "NUL", "CONIN$", "CONOUT$"};
  if (std::any_of(kNamed.begin(), kNamed.end(),
                  [&](std::string_view device) { return equal_ignoring_case(device, component); }))
    return true;
  // COM1 to COM9, LPT1 to LPT9.
  if (component.size() != 4 || component[3] < '1' || component[3] > '9') return false;
  const std::string_view port = component.substr(0, 3);
  return equal_ignoring_case(port, "COM") || equal_ignoring_case(port, "LPT");
}

ResolvedName resolve_file_name(std::string_view name, const std::string& current_dir,
                               const DriveMap& drives) {
  if (is_drive_name(name, drives)) return resolve_drive_name(name, drives);
  if (drive_of_name(name) != 0 && drive_map_is_empty(drives))
    raise_runtime_error_for(
        error::bad_file_name,
        joined_text({"drive ", std::string{upper_ascii(name[0]), ':'}, " is not mapped (set ",
                     kDriveMapVariable, ", see tallymon(1))"}));
  refuse_refused_bytes(name);
  std::vector<std::string> path;
  std::string_view rest = name;
  if (!rest.empty() && is_separator(rest.front())) {
    rest.remove_prefix(1);
  } else {
    // The current directory comes from the system in canonical form: no empty, "." or ".."
    // components to apply.
    for (std::string& part : split_components(current_dir)) {
      if (!part.empty()) path.push_back(std::move(part));
    }
  }
  apply_components(path, rest);

  ResolvedName resolved;
  resolved.path.push_back('/');  // not `= "/"`: g++ 12 warns falsely (-Wrestrict) on that at -O2
  resolved.path += joined(path, '/');
  if (resolved.path.size() > kMaxFullPath) refuse_length(resolved.path, resolved.path.size());
  return with_key(std::move(resolved));
}

namespace {

// The components of a directory the system gave in canonical form: none is empty, "." or "..".
std::vector<std::string> directory_components(const std::string& dir) {
  std::vector<std::string> parts;
  for (std::string& part : split_components(dir)) {
    if (!part.empty()) parts.push_back(std::move(part));
  }
  return parts;
}

}  // namespace

char drive_of_name(std::string_view name) {
  if (name.size() < 2 || name[1] != ':') return 0;
  const char letter = upper_ascii(name[0]);
  return letter >= 'A' && letter <= 'Z' ? letter : 0;
}

bool needs_drive_directory(std::string_view name) {
  if (name.size() >= 2 && name[1] == ':') name.remove_prefix(2);
  return name.empty() || !is_separator(name.front());
}

ResolvedName resolve_dos_file_name(std::string_view name, char drive,
                                   const std::string& drive_dir) {
  if (name.size() >= 2 && name[1] == ':') {
    // Only a letter names a drive; anything else before the ":" is a refused character.
    if (drive_of_name(name) == 0) refuse_byte(':');
    name.remove_prefix(2);
  }
  refuse_refused_bytes(name);
  const std::string root = {drive, ':'};
  // The components below the drive: ".." never climbs above it.
  std::vector<std::string> path;
  if (!name.empty() && is_separator(name.front())) {
    name.remove_prefix(1);
  } else {
    path = directory_components(drive_dir);
    if (!path.empty() && path.front() == root) path.erase(path.begin());
  }
  apply_components(path, name, joined_text({"drive ", root}));

  ResolvedName resolved;
  resolved.path = joined_text({"/", root});
  if (!path.empty()) resolved.path.append("/").append(joined(path, '/'));
  // The limit counts the DOS form ("D:\BBS\X", "D:\"), not the leading "/" of the path.
  const std::string dos_name = dos_form(resolved.path);
  if (dos_name.size() > kMaxFullPath) refuse_length(dos_name, dos_name.size());
  // A device is no file: Windows would open the device (or refuse the name in ways that tell
  // nothing), so the file system is not asked.
  for (const std::string& part : path) {
    if (is_windows_device_component(part)) {
      raise_file_error_for(error::device_unavailable, dos_name,
                           "\"" + part + "\" is a Windows device name");
    }
  }
  return with_key(std::move(resolved));
}

std::string dos_form(const std::string& path) {
  std::string out = path.size() > 1 && path.front() == '/' ? path.substr(1) : path;
  std::replace(out.begin(), out.end(), '/', '\\');
  if (out.size() == 2 && out[1] == ':') out += '\\';
  return out;
}

int resolve_name_for(FileNames& fs, DriveLetters* letters, std::string_view name,
                     const DriveMap& drives, ResolvedName& out) {
  std::string dir;
  if (letters == nullptr) {
    if (!is_separator(name.front())) {
      const int r = fs.current_directory(dir);
      if (r < 0) return r;
    }
    out = resolve_file_name(name, dir, drives);
    return 0;
  }
  // The system's own drive letters: a drive map does not apply.
  char drive = drive_of_name(name);
  if (drive == 0) {
    // The current drive is the drive of the current directory, whose own directory it is.
    const int r = fs.current_directory(dir);
    if (r < 0) return r;
    drive = drive_of_name(std::string_view(dir).substr(1));
    if (drive == 0) return -ENODEV;  // a current directory on no drive (a network path)
  } else if (needs_drive_directory(name)) {
    const int r = letters->drive_directory(drive, dir);
    if (r < 0) return r;
  } else if (!letters->drive_exists(drive)) {
    return -ENODEV;
  }
  out = resolve_dos_file_name(name, drive, dir);
  return 0;
}

namespace {

// An empty component keeps its doubled separator; the path still names the same place.
int keep_empty_component(FileNames& fs, std::string& built, bool last, LocatedFile& out) {
  built += '/';
  if (!last) return 0;
  FileStatus st;
  const int r = fs.status(built, st);
  if (r < 0) return r;
  out = {built, true};
  return 0;
}

// A directory on the way: as spelled where it exists, else its first other spelling; `built`
// (the located path so far, empty for the root) goes on to it.
int enter_directory(FileNames& fs, std::string& built, const std::string& part) {
  std::string candidate = join(built, part);
  FileStatus st;
  int r = fs.status(candidate, st);
  if (r == -ENOENT) {
    std::string found;
    r = find_ignoring_case(fs, built.empty() ? "/" : built, part, Wanted::directory, found);
    if (r < 0) return r;
    if (r == 0) return -ENOENT;
    candidate = join(built, found);
    r = fs.status(candidate, st);
  }
  if (r < 0) return r;
  if (!st.is_directory) return -ENOTDIR;
  built = std::move(candidate);
  return 0;
}

// The last component in the directory `built`: as spelled where it exists (a link to nowhere
// included: writing goes where it points), else another spelling of a file of the kind wanted,
// else a new file spelled as the name gives it.
int locate_last(FileNames& fs, const std::string& built, const std::string& part, LookFor purpose,
                LocatedFile& out) {
  const std::string candidate = join(built, part);
  FileStatus st;
  int r = fs.status(candidate, st);
  if (r == 0) {
    out = {candidate, true};
    return 0;
  }
  if (r != -ENOENT) return r;
  std::string target;
  if (fs.read_link(candidate, target) == 0) {
    out = {candidate, true};
    return 0;
  }
  // Another spelling only when this one does not exist, and only of a regular file, so that no
  // one who may add a name beside the file can put another object in its place.
  std::string found;
  r = find_ignoring_case(fs, built.empty() ? "/" : built, part,
                         purpose == LookFor::input ? Wanted::input_file : Wanted::regular_file,
                         found);
  if (r == -ENOTDIR) r = 0;  // no file of that name: the name as spelled is a new one
  if (r < 0) return r;
  out = r > 0 ? LocatedFile{join(built, found), true} : LocatedFile{candidate, false};
  return 0;
}

}  // namespace

int locate_file(FileNames& fs, const std::string& resolved, LocatedFile& out, LookFor purpose) {
  // A name that leads to an object as spelled is where the walk below would arrive: every
  // directory on the way exists as spelled, so no other spelling is looked for.
  FileStatus whole;
  if (fs.status(resolved, whole) == 0) {
    out = {resolved, true};
    return 0;
  }
  const std::vector<std::string> parts = split_components(std::string_view(resolved).substr(1));
  std::string built;  // the located path so far; empty for the root
  for (std::size_t i = 0; i < parts.size(); ++i) {
    const bool last = i + 1 == parts.size();
    if (!parts[i].empty() && last) return locate_last(fs, built, parts[i], purpose, out);
    const int r = parts[i].empty() ? keep_empty_component(fs, built, last, out)
                                   : enter_directory(fs, built, parts[i]);
    // A directory of the path that is missing, or no directory, is where the path fails.
    if ((r == -ENOENT || r == -ENOTDIR) && !parts[i].empty()) out = {join(built, parts[i]), false};
    if (r < 0) return r;
  }
  return 0;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos || slash == 0) return "/";
  return path.substr(0, slash);
}

std::string last_component(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace tally
