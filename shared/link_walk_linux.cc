#include "shared/link_walk_linux.h"

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <vector>

#include "shared/interrupted_calls.h"

namespace tally {

int status_of(int fd, struct stat& st) {
  return retry_interrupted([&] { return ::fstat(fd, &st); });
}

namespace {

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

}  // namespace

int Walk::step_to(unsigned owner, const std::string& path) {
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

namespace {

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

}  // namespace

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

// Walks to the output target `path` from the directory handle `start` (which the walk takes):
// the root, or the held handle of the directory the path's directory part names, readable where
// `start_readable`; `known` is the status of `start` where the caller has it.
int walk_to_target(int start, bool start_readable, const std::string& path, OutputTarget& out,
                   const struct stat* known) {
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

}  // namespace tally
