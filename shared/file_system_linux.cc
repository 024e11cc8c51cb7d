#include <dirent.h>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <iterator>
#include <string>
#include <vector>

#include "shared/file_system.h"
#include "shared/interrupted_calls.h"
#include "shared/pending_temporaries.h"

namespace tally {
namespace {

int open_flags(FileAccess access) {
  switch (access) {
    case FileAccess::read_only:
      return O_RDONLY;
    case FileAccess::write_only:
      return O_WRONLY;
    case FileAccess::read_write:
      return O_RDWR;
  }
  return O_RDONLY;
}

int failed() {
  return -errno;
}

// fstat, repeated when a signal interrupts it.
int status_of(int fd, struct stat& st) {
  return retry_interrupted([&] { return ::fstat(fd, &st); });
}

// The names in the open directory `dir`, without "." and ".."; closes it.
int read_names(DIR* dir, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    const dirent* entry = nullptr;
    // A listing a signal interrupted goes on where it stopped.
    retry_interrupted([&] {
      errno = 0;
      entry = ::readdir(dir);
      return entry != nullptr || errno == 0 ? 0 : -1;
    });
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  return error != 0 ? -error : 0;
}

// The named temporary files not yet renamed or removed (pending_temporaries.h), for the signal
// handlers. An entry also holds a second handle of its file, which keeps the file's lock (see
// lock_for_writing) until the file is renamed or removed.
struct PendingEntry {
  int directory = 0;
  int keeper = 0;
  char name[NAME_MAX + 1] = {};
};
constinit PendingTemporaries<PendingEntry> g_pending;

void note_pending(int directory, const std::string& name, int file) {
  if (name.size() > NAME_MAX) return;
  g_pending.note([&](PendingEntry& entry) {
    entry.directory = directory;
    entry.keeper = file >= 0 ? ::fcntl(file, F_DUPFD_CLOEXEC, 0) : -1;
    std::memcpy(entry.name, name.c_str(), name.size() + 1);
  });
}

void close_keeper(PendingEntry& entry) {
  if (entry.keeper >= 0) ::close(entry.keeper);
  entry.keeper = -1;
}

void forget_pending(int directory, const std::string& name) {
  g_pending.forget(
      [&](const PendingEntry& entry) { return entry.directory == directory && name == entry.name; },
      close_keeper);
}

// The directory handle is about to be closed: a slot must not keep its number, which the next
// open may reuse for another directory.
void forget_pending_in(int directory) {
  g_pending.forget([&](const PendingEntry& entry) { return entry.directory == directory; },
                   close_keeper);
}

// A write lock on the whole of the open file description: it lasts while any handle of it is
// open, in whichever process, and another process's lock test sees it across PID namespaces
// (and across hosts where the file system shares locks). Returns 0, -EAGAIN when another holds
// a lock on the file, or -EOPNOTSUPP where the system has no such locks.
int lock_for_writing(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  const int r = retry_interrupted([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); });
  if (r == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return -EAGAIN;
  return -EOPNOTSUPP;
}

constexpr int kMaxLinks = 40;

std::deque<std::string> components_of(const std::string& path) {
  std::deque<std::string> parts;
  std::string part;
  for (char c : path + "/") {
    if (c != '/') {
      part += c;
      continue;
    }
    if (!part.empty() && part != ".") parts.push_back(part);
    part.clear();
  }
  return parts;
}

std::string user_name(uid_t uid) {
  std::vector<char> text(1024);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(uid, &entry, text.data(), text.size(), &found) == ERANGE &&
         text.size() < 65536)
    text.resize(text.size() * 2);
  return found != nullptr ? std::string(found->pw_name) : std::to_string(uid);
}

// Where the walk to an output target stands: the directory it is in, its path in words, and
// the object the next step leaves (the directory, or the link just followed) with its owner.
struct Walk {
  int directory = -1;
  std::vector<std::string> where;  // the directory's path, for the words of a refusal
  uid_t leader = 0;
  bool leader_is_link = false;
  std::string leader_path;
  std::string link_target;
  int links = 0;
  std::string refusal;

  std::string path_of(const std::string& name) const {
    std::string text;
    for (const std::string& part : where) text += "/" + part;
    return text + "/" + name;
  }
  // The path of the directory the walk is in.
  std::string directory_text() const {
    std::string text;
    for (const std::string& part : where) text += "/" + part;
    return text.empty() ? "/" : text;
  }
  void enter(const std::string& name) {
    if (name == "..") {
      if (!where.empty()) where.pop_back();
    } else {
      where.push_back(name);
    }
  }
  // The step to an entry of owner `owner` named `path`: refused (-EACCES, with the reason)
  // when it leaves an object of an owner other than root and other than the account the
  // process acts as for one of a different owner, as another user could then point the read or
  // the write at a file of the caller's. The account's own directories and links lead where the
  // account itself could go, and the kernel decides there as for the account.
  int step_to(uid_t owner, const std::string& path) {
    if (leader == 0 || leader == owner || leader == ::geteuid()) return 0;
    if (leader_is_link) {
      refusal = "unsafe link: " + leader_path + " (owner " + user_name(leader) + ") points to " +
                link_target + " (owner " + user_name(owner) + ")";
    } else {
      refusal = "unsafe path: " + leader_path + " (owner " + user_name(leader) + ") holds " + path +
                " (owner " + user_name(owner) + ")";
    }
    return -EACCES;
  }
  void lead(uid_t owner, const std::string& path) {
    leader = owner;
    leader_is_link = false;
    leader_path = path;
  }
};

// The entry `name` of the walk's directory could not be opened as it stands (`error`): when it
// is a symbolic link, checks that it may be followed and puts the components of its target in
// front of `rest`; the directory becomes the root for an absolute target. An entry that another
// process changed in between is looked at again. Returns 0 or -errno.
int follow_link(Walk& walk, const std::string& name, int error, std::deque<std::string>& rest) {
  if (++walk.links > kMaxLinks) return -ELOOP;
  const auto look_again = [&] {
    rest.push_front(name);
    return 0;
  };
  struct stat link {};
  if (retry_interrupted(
          [&] { return ::fstatat(walk.directory, name.c_str(), &link, AT_SYMLINK_NOFOLLOW); }) < 0)
    return errno == ENOENT ? look_again() : failed();
  if (!S_ISLNK(link.st_mode)) {
    if (S_ISDIR(link.st_mode) || error == -ELOOP) return look_again();
    return error;
  }
  const std::string link_path = walk.path_of(name);
  if (const int r = walk.step_to(link.st_uid, link_path); r < 0) return r;
  struct stat dir {};
  if (status_of(walk.directory, dir) < 0) return failed();
  // Where anyone may put a link, only a link of the caller or of the directory's owner leads
  // anywhere: otherwise another user could point the write at a file of the caller's.
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid) return -EACCES;
  // A link whose size reads 0 (those of /proc) is read into a growing buffer; one that grew
  // beyond the size it had when looked at has been replaced: its owner is unknown.
  std::vector<char> text(link.st_size > 0 ? static_cast<std::size_t>(link.st_size) + 2 : 256);
  ssize_t n = -1;
  for (;;) {
    n = retry_interrupted(
        [&] { return ::readlinkat(walk.directory, name.c_str(), text.data(), text.size()); });
    if (n < 0) return errno == ENOENT || errno == EINVAL ? look_again() : failed();
    if (static_cast<std::size_t>(n) < text.size()) break;
    if (link.st_size > 0) return look_again();
    if (text.size() > 65536) return -ENAMETOOLONG;
    text.resize(text.size() * 2);
  }
  const std::string target(text.data(), static_cast<std::size_t>(n));
  if (target.empty()) return -ENOENT;
  walk.leader = link.st_uid;
  walk.leader_is_link = true;
  walk.leader_path = link_path;
  walk.link_target = target;
  std::deque<std::string> parts = components_of(target);
  rest.insert(rest.begin(), parts.begin(), parts.end());
  if (target.front() == '/') {
    const int root =
        retry_interrupted([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); });
    if (root < 0) return failed();
    struct stat top {};
    if (status_of(root, top) < 0 || walk.step_to(top.st_uid, "/") < 0) {
      const int r = walk.refusal.empty() ? failed() : -EACCES;
      ::close(root);
      return r;
    }
    ::close(walk.directory);
    walk.directory = root;
    walk.where.clear();
    walk.lead(top.st_uid, "/");
  }
  return 0;
}

// The component `name` of the way, with more to come: the walk enters the directory it names,
// a safe step (`entered`), or follows the link it is. Returns 0 or -errno (-EACCES with the
// reason in walk.refusal for a step refused).
int walk_on(Walk& walk, const std::string& name, std::deque<std::string>& rest, bool& entered) {
  entered = false;
  const int next = retry_interrupted([&] {
    return ::openat(walk.directory, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
  });
  if (next < 0) {
    const int r = failed();
    return r == -ENOTDIR || r == -ELOOP ? follow_link(walk, name, r, rest) : r;
  }
  struct stat st {};
  const std::string entry_path = walk.path_of(name);
  const int r = status_of(next, st) < 0 ? failed() : walk.step_to(st.st_uid, entry_path);
  ::close(r < 0 ? next : walk.directory);
  if (r < 0) return r;
  walk.directory = next;
  walk.enter(name);
  walk.lead(st.st_uid, entry_path);
  entered = true;
  return 0;
}

// A walk from the root, its directory's owner leading: the handle is walk.directory.
int start_at_root(Walk& walk) {
  walk.directory = retry_interrupted([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); });
  if (walk.directory < 0) return failed();
  struct stat top {};
  if (status_of(walk.directory, top) < 0) {
    const int r = failed();
    ::close(walk.directory);
    walk.directory = -1;
    return r;
  }
  walk.lead(top.st_uid, "/");
  return 0;
}

// The last entry of the way to `path`, by the steps of walk_to_target, looked at without
// opening its object: `handle` (O_PATH) and its status, the link at the last component followed
// by the same rule. `walk.directory` is left holding the entry's directory. Returns 0 or -errno;
// -ENOENT, with `handle` -1, for a last entry that does not exist.
int walk_to_entry(Walk& walk, const std::string& path, int& handle, struct stat& st,
                  std::string& entry) {
  handle = -1;
  if (const int r = start_at_root(walk); r < 0) return r;
  std::deque<std::string> rest = components_of(path);
  for (;;) {
    if (rest.empty()) return -EISDIR;  // the path, or the last link followed, names a directory
    const std::string name = rest.front();
    rest.pop_front();
    if (!rest.empty()) {
      bool entered = false;
      if (const int r = walk_on(walk, name, rest, entered); r < 0) return r;
      continue;
    }
    const int fd = retry_interrupted(
        [&] { return ::openat(walk.directory, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC); });
    if (fd < 0) {
      entry = name;
      return failed();
    }
    if (status_of(fd, st) < 0) {
      const int r = failed();
      ::close(fd);
      return r;
    }
    if (!S_ISLNK(st.st_mode)) {
      handle = fd;
      entry = name;
      return 0;
    }
    ::close(fd);
    if (const int r = follow_link(walk, name, -ELOOP, rest); r < 0) return r;
  }
}

// Opens the regular file the O_PATH `handle` is for reading, as this process's identity, and
// proves it is the same object. Returns the handle or -errno.
int open_for_reading(int handle, const struct stat& looked_at) {
  const std::string self = "/proc/self/fd/" + std::to_string(handle);
  const int fd = retry_interrupted(
      [&] { return ::open(self.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC); });
  if (fd < 0) return failed();
  struct stat opened {};
  if (status_of(fd, opened) < 0) {
    const int r = failed();
    ::close(fd);
    return r;
  }
  if (opened.st_dev != looked_at.st_dev || opened.st_ino != looked_at.st_ino ||
      !S_ISREG(opened.st_mode)) {
    ::close(fd);
    return -kNotRegularFile;
  }
  return fd;
}

// Takes the identity of the owner of the file of status `st` (`path` in words) when this process
// runs as root: refuses a file anyone may write, and changes nothing for a file of root's own.
// The account's groups come from its passwd entry, or are the file's group alone when it has
// none; every user and group id changes, so root's authority cannot come back.
int take_owner_identity(const struct stat& st, const std::string& path, InputOpening& out) {
  if (::geteuid() != 0) return 0;
  if ((st.st_mode & S_IWOTH) != 0) {
    out.refusal = "anyone may write it, and the run is root's (chmod o-w " + path + ")";
    return -EACCES;
  }
  if (st.st_uid == 0) return 0;
  std::vector<char> text(1024);
  passwd entry{};
  passwd* found = nullptr;
  while (::getpwuid_r(st.st_uid, &entry, text.data(), text.size(), &found) == ERANGE &&
         text.size() < 65536)
    text.resize(text.size() * 2);
  gid_t group = st.st_gid;
  int r = 0;
  if (found != nullptr) {
    group = found->pw_gid;
    r = ::initgroups(found->pw_name, group);
  } else {
    r = ::setgroups(1, &group);
  }
  if (r == 0) r = ::setresgid(group, group, group);
  if (r == 0) r = ::setresuid(st.st_uid, st.st_uid, st.st_uid);
  if (r < 0) return failed();
  uid_t real = 0, effective = 0, saved = 0;
  if (::getresuid(&real, &effective, &saved) < 0 || real != st.st_uid || effective != st.st_uid ||
      saved != st.st_uid)
    return -EPERM;
  out.account = found != nullptr ? std::string(found->pw_name) : std::to_string(st.st_uid);
  return 0;
}

// The access ACL and the "user." attributes of the open file `fd`; none where the file system
// has no extended attributes.
int read_attributes(int fd, std::vector<FileAttribute>& out) {
  out.clear();
  std::vector<char> list;
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = retry_interrupted([&] { return ::flistxattr(fd, nullptr, 0); });
    if (size < 0) return errno == ENOTSUP ? 0 : failed();
    list.resize(static_cast<std::size_t>(size));
    const ssize_t n =
        size == 0 ? 0
                  : retry_interrupted([&] { return ::flistxattr(fd, list.data(), list.size()); });
    if (n >= 0) {
      list.resize(static_cast<std::size_t>(n));
      break;
    }
    if (errno != ERANGE) return errno == ENOTSUP ? 0 : failed();  // else it grew: ask again
    list.clear();
  }
  for (std::size_t at = 0; at < list.size();) {
    const std::string name(list.data() + at);
    at += name.size() + 1;
    if (name != "system.posix_acl_access" && name.rfind("user.", 0) != 0) continue;
    std::vector<char> value;
    ssize_t n = -1;
    for (int attempt = 0; attempt < 8 && n < 0; ++attempt) {
      const ssize_t size =
          retry_interrupted([&] { return ::fgetxattr(fd, name.c_str(), nullptr, 0); });
      if (size < 0) break;
      value.resize(static_cast<std::size_t>(size));
      n = retry_interrupted(
          [&] { return ::fgetxattr(fd, name.c_str(), value.data(), value.size()); });
      if (n < 0 && errno != ERANGE) break;
    }
    if (n < 0) {
      if (errno == ENODATA || errno == ENOTSUP) continue;  // removed meanwhile, or not kept here
      return failed();
    }
    out.push_back({name, std::string(value.data(), static_cast<std::size_t>(n))});
  }
  return 0;
}

// The start of a walk to an output target from `start` (see walk_to_target): the status of the
// directory it starts in, and from the held directory the components before the last taken as
// walked. Returns 0 with the components left in `rest`, or -errno (`start` released).
int begin_target_walk(Walk& walk, int start, bool start_readable, const std::string& path,
                      const struct stat* known, std::deque<std::string>& rest) {
  walk.directory = start;
  if (walk.directory < 0) return failed();
  struct stat top {};
  if (known != nullptr) {
    top = *known;
  } else if (status_of(walk.directory, top) < 0) {
    const int r = failed();
    ::close(walk.directory);
    return r;
  }
  rest = components_of(path);
  if (!start_readable) {
    walk.lead(top.st_uid, "/");
    return 0;
  }
  // From the held directory only the last component is walked.
  while (rest.size() > 1) {
    walk.where.push_back(rest.front());
    rest.pop_front();
  }
  std::string text;
  for (const std::string& part : walk.where) text += "/" + part;
  walk.lead(top.st_uid, text.empty() ? "/" : text);
  return 0;
}

// The existing last entry `name`, open for writing as `fd`: a regular file is described for its
// replacement and closed (opened to prove it may be written; it is replaced, not written);
// anything else is kept in `out.in_place` to be written in place. A regular file is replaced
// by a rename in a directory the walk reached safely, which its owner could do as well: only an
// entry written in place must be a safe step. Returns 0 or -errno (`fd` closed).
int describe_target(Walk& walk, int fd, const std::string& name, OutputTarget& out) {
  struct stat st {};
  int r = status_of(fd, st) < 0 ? failed() : 0;
  if (r == 0 && !S_ISREG(st.st_mode)) r = walk.step_to(st.st_uid, walk.path_of(name));
  if (r == 0 && S_ISREG(st.st_mode)) r = read_attributes(fd, out.attributes);
  if (r < 0) {
    ::close(fd);
    return r;
  }
  if (S_ISREG(st.st_mode)) {
    ::close(fd);
    out.exists = true;
    out.owner = st.st_uid;
    out.group = st.st_gid;
    out.permissions = static_cast<unsigned>(st.st_mode) & 07777u;
  } else {
    // Written in place, and from now on as any file: a write waits until it is taken.
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    out.in_place = fd;
  }
  return 0;
}

// The target's directory by its own handle where the walk holds it only by O_PATH (not
// `readable`), so that it can be synced.
void keep_directory_readable(Walk& walk, bool readable) {
  if (readable) return;
  const int own = retry_interrupted(
      [&] { return ::openat(walk.directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
  if (own < 0) return;
  ::close(walk.directory);
  walk.directory = own;
}

// Walks to the output target `path` from the directory handle `start` (which the walk takes):
// the root, or the held handle of the directory the path's directory part names, readable where
// `start_readable`; `known` is the status of `start` where the caller has it.
int walk_to_target(int start, bool start_readable, const std::string& path, OutputTarget& out,
                   const struct stat* known = nullptr) {
  Walk walk;
  std::deque<std::string> rest;
  if (const int r = begin_target_walk(walk, start, start_readable, path, known, rest); r < 0)
    return r;
  const std::size_t components = rest.size();
  bool readable = start_readable;  // the walk's directory is still the readable one it began in
  bool direct = true;              // no link followed at the last component of the path
  const auto give_up = [&](int r) {
    ::close(walk.directory);
    out.refusal = walk.refusal;
    return r;
  };
  for (;;) {
    // Nothing left to walk: the path, or the last link followed, ends in a directory.
    if (rest.empty()) return give_up(-EISDIR);
    const std::string name = rest.front();
    rest.pop_front();
    if (!rest.empty()) {
      bool entered = false;
      if (const int r = walk_on(walk, name, rest, entered); r < 0) return give_up(r);
      readable = !entered && readable && walk.directory == start;
      continue;
    }
    const int fd = retry_interrupted([&] {
      return ::openat(walk.directory, name.c_str(),
                      O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0) {
      int r = failed();
      if (r == -ELOOP) {
        direct = false;
        r = follow_link(walk, name, r, rest);
        if (r == 0) {
          readable = readable && walk.directory == start;
          continue;
        }
      } else if (r == -ENOENT) {
        r = 0;  // a new file
      }
      if (r < 0) return give_up(r);
    }
    out = OutputTarget{};
    out.name = name;
    out.direct = direct && rest.empty() && components >= 1;
    if (fd >= 0) {
      if (const int r = describe_target(walk, fd, name, out); r < 0) return give_up(r);
    }
    keep_directory_readable(walk, readable);
    out.directory = walk.directory;
    out.directory_path = walk.directory_text();
    return 0;
  }
}

class LinuxFileSystem final : public EveryFileInterface {
 public:
  int open_existing(const std::string& path, FileAccess access) override {
    if (access == FileAccess::read_only) {
      InputOpening opening;
      return open_input(path, opening);
    }
    const int fd = retry_interrupted(
        [&] { return ::open(path.c_str(), open_flags(access) | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) return failed();
    // A directory is no file in any access: the system refuses it for writing already.
    struct stat st {};
    if (status_of(fd, st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return -EISDIR;
    }
    return fd;
  }

  int open_input(const std::string& path, InputOpening& out) override {
    // The walk looks at the last entry without opening it, so that no device is opened and no
    // pipe waits for a writer; only a regular file is then opened, the very object looked at.
    Walk walk;
    int handle = -1;
    struct stat st {};
    std::string entry;
    int r = walk_to_entry(walk, path, handle, st, entry);
    if (walk.directory >= 0) ::close(walk.directory);
    out.refusal = walk.refusal;
    if (r < 0) return r == -EISDIR ? -kNotRegularFile : r;
    if (!S_ISREG(st.st_mode)) r = -kNotRegularFile;
    if (r == 0 && out.take_owner) r = take_owner_identity(st, path, out);
    if (r == 0) r = open_for_reading(handle, st);
    ::close(handle);
    if (r >= 0) out.size = static_cast<std::int64_t>(st.st_size);
    return r;
  }

  long read(int handle, void* data, std::size_t size) override {
    const ssize_t n = retry_interrupted([&] { return ::read(handle, data, size); });
    return n < 0 ? failed() : static_cast<long>(n);
  }

  long read_at(int handle, void* data, std::size_t size, std::int64_t offset) override {
    if (offset < 0) return -EINVAL;
    const ssize_t n =
        retry_interrupted([&] { return ::pread(handle, data, size, static_cast<off_t>(offset)); });
    return n < 0 ? failed() : static_cast<long>(n);
  }

  long write(int handle, const void* data, std::size_t size) override {
    // A partial store is continued, so that a short count means the file system stopped
    // storing, not that a pipe or a signal cut the request in two.
    const char* bytes = static_cast<const char*>(data);
    std::size_t stored = 0;
    while (stored < size) {
      const ssize_t n =
          retry_interrupted([&] { return ::write(handle, bytes + stored, size - stored); });
      if (n < 0) return stored > 0 ? static_cast<long>(stored) : failed();
      if (n == 0) break;
      stored += static_cast<std::size_t>(n);
    }
    return static_cast<long>(stored);
  }

  int set_permissions(int handle, unsigned permissions) override {
    const int r =
        retry_interrupted([&] { return ::fchmod(handle, static_cast<mode_t>(permissions)); });
    return r < 0 ? failed() : 0;
  }

  int sync(int handle) override {
    const int r = retry_interrupted([&] { return ::fsync(handle); });
    return r < 0 ? failed() : 0;
  }

  int close(int handle) override {
    forget_pending_in(handle);
    // Never repeated: on this platform the handle is gone even when close reports EINTR.
    if (::close(handle) == 0 || errno == EINTR) return 0;
    return failed();
  }

  int status(const std::string& path, FileStatus& out) override {
    struct stat st {};
    const int r = retry_interrupted([&] { return ::stat(path.c_str(), &st); });
    if (r < 0) return failed();
    out.is_directory = S_ISDIR(st.st_mode);
    out.is_regular = S_ISREG(st.st_mode);
    out.permissions = static_cast<unsigned>(st.st_mode) & 07777u;
    return 0;
  }

  int read_link(const std::string& path, std::string& out) override {
    std::vector<char> text(256);
    for (;;) {
      const ssize_t n =
          retry_interrupted([&] { return ::readlink(path.c_str(), text.data(), text.size()); });
      if (n < 0) return failed();
      if (static_cast<std::size_t>(n) < text.size()) {
        out.assign(text.data(), static_cast<std::size_t>(n));
        return 0;
      }
      text.resize(text.size() * 2);  // the target may have been cut: try again with more room
    }
  }

  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    DIR* dir = nullptr;
    if (retry_interrupted([&] {
          dir = ::opendir(path.c_str());
          return dir != nullptr ? 0 : -1;
        }) < 0)
      return failed();
    return read_names(dir, names);
  }

  int current_directory(std::string& out) override {
    std::vector<char> text(PATH_MAX);
    while (retry_interrupted(
               [&] { return ::getcwd(text.data(), text.size()) != nullptr ? 0 : -1; }) < 0) {
      if (errno != ERANGE) return failed();
      text.resize(text.size() * 2);
    }
    out = text.data();
    return 0;
  }

  int find_output_target(const std::string& path, OutputTarget& out) override {
    const int root =
        retry_interrupted([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); });
    return walk_to_target(root, false, path, out);
  }

  int check_output_target(const std::string& path, std::string& refusal,
                          std::string& refusing_directory) override {
    Walk walk;
    int handle = -1;
    struct stat st {};
    std::string entry;
    int r = walk_to_entry(walk, path, handle, st, entry);
    refusal = walk.refusal;
    const auto may = [&](int fd, const char* name, int how) {
      const int flags = AT_EACCESS | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
      return retry_interrupted([&] { return ::faccessat(fd, name, how, flags); }) < 0 ? failed()
                                                                                      : 0;
    };
    // A new file in the directory, or the replacement's rename there.
    const auto may_in_directory = [&] {
      const int result = may(walk.directory, ".", W_OK | X_OK);
      if (result < 0) refusing_directory = walk.directory_text();
      return result;
    };
    if (r == -ENOENT && handle < 0 && !entry.empty()) {
      r = may_in_directory();
    } else if (r == 0 && S_ISDIR(st.st_mode)) {
      r = -EISDIR;
    } else if (r == 0 && S_ISREG(st.st_mode)) {
      // Opened for writing by the run, then replaced by a new file in its directory.
      r = may(handle, "", W_OK);
      if (r == 0) r = may_in_directory();
    } else if (r == 0) {
      // Written in place, and so a step of the way like any other; a socket is never opened.
      r = walk.step_to(st.st_uid, walk.path_of(entry));
      refusal = walk.refusal;
      if (r == 0) r = S_ISSOCK(st.st_mode) ? -ENXIO : may(handle, "", W_OK);
    }
    if (handle >= 0) ::close(handle);
    if (walk.directory >= 0) ::close(walk.directory);
    return r;
  }

  int find_output_target_in(int directory, const std::string& path, OutputTarget& out) override {
    // Only while the path's directory part still names the held directory: one replaced or
    // renamed since is walked to afresh.
    struct stat held {};
    struct stat named {};
    const std::size_t slash = path.rfind('/');
    const std::string parent =
        slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
    if (status_of(directory, held) < 0 ||
        retry_interrupted([&] { return ::stat(parent.c_str(), &named); }) < 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      ::close(directory);
      return -EOPNOTSUPP;
    }
    return walk_to_target(directory, true, path, out, &held);
  }

  int create_temporary(int directory, const std::string& name) override {
    if (name.empty()) {
#ifdef O_TMPFILE
      const int fd = retry_interrupted(
          [&] { return ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
      // Older kernels and some file systems know no unnamed files.
      if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) return -EOPNOTSUPP;
      if (fd < 0) return failed();
      (void)lock_for_writing(fd);  // no one else can see it yet
      return fd;
#else
      return -EOPNOTSUPP;
#endif
    }
    const int fd = retry_interrupted([&] {
      return ::openat(directory, name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    });
    if (fd < 0) return failed();
    // A cleaner that opened the new name before the lock was taken may remove it: the name is
    // then given up for another.
    struct stat st {};
    const int locked = lock_for_writing(fd);
    if (locked == -EAGAIN || (status_of(fd, st) == 0 && st.st_nlink == 0)) {
      if (locked == -EAGAIN)
        retry_interrupted([&] { return ::unlinkat(directory, name.c_str(), 0); });
      ::close(fd);
      return -EEXIST;
    }
    note_pending(directory, name, fd);
    return fd;
  }

  int set_owner(int handle, unsigned owner, unsigned group) override {
    const auto change = [&](uid_t to_owner) {
      return retry_interrupted(
          [&] { return ::fchown(handle, to_owner, static_cast<gid_t>(group)); });
    };
    if (change(static_cast<uid_t>(owner)) == 0) return 0;
    if (errno != EPERM) return failed();
    if (change(static_cast<uid_t>(-1)) == 0) return 0;
    return errno == EPERM ? 0 : failed();
  }

  int link_temporary(int handle, int directory, const std::string& name) override {
    // Noted before the name exists, so that a signal between the two leaves nothing.
    // The slot's handle keeps the file's lock from now until the rename, after the file's own
    // handle is closed.
    note_pending(directory, name, handle);
    int r = retry_interrupted(
        [&] { return ::linkat(handle, "", directory, name.c_str(), AT_EMPTY_PATH); });
    if (r < 0 && (errno == EPERM || errno == ENOENT || errno == EINVAL)) {
      // Without the privilege for an empty path, the process's own handle names the file.
      const std::string self = "/proc/self/fd/" + std::to_string(handle);
      r = retry_interrupted([&] {
        return ::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
      });
    }
    if (r < 0) {
      const int error = errno;
      forget_pending(directory, name);
      return -error;
    }
    return 0;
  }

  int rename_in(int directory, const std::string& from, const std::string& to) override {
    const int r = retry_interrupted(
        [&] { return ::renameat(directory, from.c_str(), directory, to.c_str()); });
    if (r < 0) return failed();
    forget_pending(directory, from);
    return 0;
  }

  int remove_in(int directory, const std::string& name) override {
    const int r = retry_interrupted([&] { return ::unlinkat(directory, name.c_str(), 0); });
    const int result = r < 0 ? failed() : 0;
    if (result == 0 || result == -ENOENT) forget_pending(directory, name);
    return result;
  }

  int may_create_in(int directory) override {
    const int r =
        retry_interrupted([&] { return ::faccessat(directory, ".", W_OK | X_OK, AT_EACCESS); });
    return r < 0 ? failed() : 0;
  }

  int sync_directory(int directory) override {
    const int r = retry_interrupted([&] { return ::fsync(directory); });
    // A directory this process may not read has only a handle for lookups, which cannot be
    // synced: the rename is then as durable as the system makes it by itself.
    if (r < 0 && errno == EBADF) return 0;
    return r < 0 ? failed() : 0;
  }

  int set_attributes(int handle, const std::vector<FileAttribute>& attributes) override {
    for (const FileAttribute& attribute : attributes) {
      const int r = retry_interrupted([&] {
        return ::fsetxattr(handle, attribute.name.c_str(), attribute.value.data(),
                           attribute.value.size(), 0);
      });
      // The new file's file system may not keep attributes, or not this kind.
      if (r < 0 && errno != ENOTSUP) return failed();
    }
    return 0;
  }

  int remove_if_abandoned(int directory, const std::string& name) override {
    const int fd = retry_interrupted([&] {
      return ::openat(directory, name.c_str(),
                      O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0) return failed();
    struct stat st {};
    if (status_of(fd, st) < 0 || !S_ISREG(st.st_mode)) {
      ::close(fd);
      return -EAGAIN;  // not a temporary file this program made
    }
    // A writer's write lock refuses this read lock; so does one of another cleaner's, which
    // only means the file goes anyway.
    struct flock lock {};
    lock.l_type = F_RDLCK;
    lock.l_whence = SEEK_SET;
    const int locked = retry_interrupted([&] { return ::fcntl(fd, F_OFD_SETLK, &lock); });
    int r = 0;
    if (locked < 0) {
      r = errno == EAGAIN || errno == EACCES ? -EAGAIN : -EOPNOTSUPP;
    } else {
      r = retry_interrupted([&] { return ::unlinkat(directory, name.c_str(), 0); });
      r = r < 0 ? failed() : 0;
    }
    ::close(fd);
    return r;
  }

  int list_in(int directory, std::vector<std::string>& names) override {
    const int fd = retry_interrupted(
        [&] { return ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); });
    if (fd < 0) return failed();
    DIR* dir = retry_interrupted([&] { return ::fdopendir(fd); });
    if (dir == nullptr) {
      const int error = errno;
      ::close(fd);
      return -error;
    }
    return read_names(dir, names);
  }

  unsigned new_file_permissions() override {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666u & ~static_cast<unsigned>(mask);
  }

  int process_id() override {
    return static_cast<int>(::getpid());
  }

  bool process_gone(int pid) override {
    return ::kill(pid, 0) < 0 && errno == ESRCH;
  }
};

}  // namespace

FileSystem native_file_system() {
  static LinuxFileSystem instance;
  return file_system_of(instance);
}

void remove_pending_temporary_files() {
  const int saved_errno = errno;
  g_pending.each([](const PendingEntry& entry) { ::unlinkat(entry.directory, entry.name, 0); });
  errno = saved_errno;
}

}  // namespace tally
