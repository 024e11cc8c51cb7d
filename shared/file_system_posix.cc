#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <csignal>
#include <cstring>
#include <deque>
#include <string>
#include <vector>

#include "shared/file_system.h"
#include "shared/interrupted_calls.h"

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

// The names in the open directory `dir`, without "." and ".."; closes it.
int read_names(DIR* dir, std::vector<std::string>& names) {
  names.clear();
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (entry == nullptr) break;
    const std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(name);
  }
  const int error = errno;
  ::closedir(dir);
  return error != 0 ? -error : 0;
}

// The named temporary files not yet renamed or removed, in plain static storage so that a
// signal handler can remove them. A slot is filled before it is marked used.
struct PendingTemporary {
  volatile std::sig_atomic_t used = 0;
  int directory = -1;
  char name[NAME_MAX + 1] = {};
};
PendingTemporary g_pending[256];

void note_pending(int directory, const std::string& name) {
  if (name.size() > NAME_MAX) return;
  for (PendingTemporary& slot : g_pending) {
    if (slot.used != 0) continue;
    slot.directory = directory;
    std::memcpy(slot.name, name.c_str(), name.size() + 1);
    slot.used = 1;
    return;
  }
}

void forget_pending(int directory, const std::string& name) {
  for (PendingTemporary& slot : g_pending) {
    if (slot.used != 0 && slot.directory == directory && name == slot.name) slot.used = 0;
  }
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

// The entry `name` of `directory` could not be opened as it stands (`error`): when it is a
// symbolic link, checks that it may be followed and puts the components of its target in
// front of `rest`; `directory` becomes the root for an absolute target. An entry that another
// process changed in between is looked at again. Returns 0 or -errno.
int follow_link(int& directory, const std::string& name, int error, std::deque<std::string>& rest,
                int& links) {
  if (++links > kMaxLinks) return -ELOOP;
  const auto look_again = [&] {
    rest.push_front(name);
    return 0;
  };
  struct stat link {};
  if (::fstatat(directory, name.c_str(), &link, AT_SYMLINK_NOFOLLOW) < 0)
    return errno == ENOENT ? look_again() : failed();
  if (!S_ISLNK(link.st_mode)) {
    if (S_ISDIR(link.st_mode) || error == -ELOOP) return look_again();
    return error;
  }
  struct stat dir {};
  if (::fstat(directory, &dir) < 0) return failed();
  // Where anyone may put a link, only a link of the caller or of the directory's owner leads
  // anywhere: otherwise another user could point the write at a file of the caller's.
  const bool shared = (dir.st_mode & S_ISVTX) != 0 && (dir.st_mode & S_IWOTH) != 0;
  if (shared && link.st_uid != ::geteuid() && link.st_uid != dir.st_uid) return -EACCES;
  std::vector<char> text(static_cast<std::size_t>(link.st_size) + 2);
  const ssize_t n = ::readlinkat(directory, name.c_str(), text.data(), text.size());
  if (n < 0) return errno == ENOENT || errno == EINVAL ? look_again() : failed();
  // A link that grew since it was looked at has been replaced: its owner is unknown.
  if (static_cast<std::size_t>(n) >= text.size()) return look_again();
  const std::string target(text.data(), static_cast<std::size_t>(n));
  if (target.empty()) return -ENOENT;
  std::deque<std::string> parts = components_of(target);
  rest.insert(rest.begin(), parts.begin(), parts.end());
  if (target.front() == '/') {
    const int root = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (root < 0) return failed();
    ::close(directory);
    directory = root;
  }
  return 0;
}

int walk_to_target(const std::string& path, OutputTarget& out) {
  int directory = ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (directory < 0) return failed();
  std::deque<std::string> rest = components_of(path);
  if (rest.empty()) {
    ::close(directory);
    return -EISDIR;
  }
  int links = 0;
  for (;;) {
    const std::string name = rest.front();
    rest.pop_front();
    int r = 0;
    if (!rest.empty()) {
      const int next = retry_interrupted([&] {
        return ::openat(directory, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
      });
      if (next >= 0) {
        ::close(directory);
        directory = next;
        continue;
      }
      r = failed();
      if (r == -ENOTDIR || r == -ELOOP) r = follow_link(directory, name, r, rest, links);
      if (r == 0) continue;
      ::close(directory);
      return r;
    }
    const int fd = retry_interrupted([&] {
      return ::openat(directory, name.c_str(),
                      O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    });
    if (fd < 0) {
      r = failed();
      if (r == -ELOOP) {
        r = follow_link(directory, name, r, rest, links);
        if (r == 0) continue;
      } else if (r == -ENOENT) {
        r = 0;  // a new file
      }
      if (r < 0) {
        ::close(directory);
        return r;
      }
    }
    out = OutputTarget{};
    out.name = name;
    if (fd >= 0) {
      struct stat st {};
      if (::fstat(fd, &st) < 0) {
        r = failed();
        ::close(fd);
        ::close(directory);
        return r;
      }
      if (S_ISREG(st.st_mode)) {
        ::close(fd);  // opened to prove it may be written; it is replaced, not written
        out.exists = true;
        out.owner = st.st_uid;
        out.group = st.st_gid;
        out.permissions = static_cast<unsigned>(st.st_mode) & 07777u;
      } else {
        // Written in place, and from now on as any file: a write waits until it is taken.
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        out.in_place = fd;
      }
    }
    // The directory's own handle where it may be read, so that it can be synced.
    const int readable = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (readable >= 0) {
      ::close(directory);
      directory = readable;
    }
    out.directory = directory;
    return 0;
  }
}

class PosixFileSystem final : public FileSystem {
 public:
  int open_existing(const std::string& path, FileAccess access) override {
    const int fd = retry_interrupted(
        [&] { return ::open(path.c_str(), open_flags(access) | O_CLOEXEC | O_NOCTTY); });
    if (fd < 0) return failed();
    // Reading a directory opens fine on this platform; the file layer wants it refused like a
    // write to it would be.
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      ::close(fd);
      return -EISDIR;
    }
    return fd;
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
    DIR* dir = ::opendir(path.c_str());
    if (dir == nullptr) return failed();
    return read_names(dir, names);
  }

  int current_directory(std::string& out) override {
    std::vector<char> text(PATH_MAX);
    while (::getcwd(text.data(), text.size()) == nullptr) {
      if (errno != ERANGE) return failed();
      text.resize(text.size() * 2);
    }
    out = text.data();
    return 0;
  }

  int find_output_target(const std::string& path, OutputTarget& out) override {
    return walk_to_target(path, out);
  }

  int create_temporary(int directory, const std::string& name) override {
    if (name.empty()) {
#ifdef O_TMPFILE
      const int fd = retry_interrupted(
          [&] { return ::openat(directory, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600); });
      // Older kernels and some file systems know no unnamed files.
      if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) return -EOPNOTSUPP;
      return fd < 0 ? failed() : fd;
#else
      return -EOPNOTSUPP;
#endif
    }
    const int fd = retry_interrupted([&] {
      return ::openat(directory, name.c_str(),
                      O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
    });
    if (fd < 0) return failed();
    note_pending(directory, name);
    return fd;
  }

  int set_owner(int handle, unsigned owner, unsigned group) override {
    if (::fchown(handle, static_cast<uid_t>(owner), static_cast<gid_t>(group)) == 0) return 0;
    if (errno != EPERM) return failed();
    if (::fchown(handle, static_cast<uid_t>(-1), static_cast<gid_t>(group)) == 0) return 0;
    return errno == EPERM ? 0 : failed();
  }

  int link_temporary(int handle, int directory, const std::string& name) override {
    // Noted before the name exists, so that a signal between the two leaves nothing.
    note_pending(directory, name);
    int r = ::linkat(handle, "", directory, name.c_str(), AT_EMPTY_PATH);
    if (r < 0 && (errno == EPERM || errno == ENOENT || errno == EINVAL)) {
      // Without the privilege for an empty path, the process's own handle names the file.
      const std::string self = "/proc/self/fd/" + std::to_string(handle);
      r = ::linkat(AT_FDCWD, self.c_str(), directory, name.c_str(), AT_SYMLINK_FOLLOW);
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
    const int r = ::faccessat(directory, ".", W_OK | X_OK, AT_EACCESS);
    return r < 0 ? failed() : 0;
  }

  int sync_directory(int directory) override {
    const int r = retry_interrupted([&] { return ::fsync(directory); });
    // A directory this process may not read has only a handle for lookups, which cannot be
    // synced: the rename is then as durable as the system makes it by itself.
    if (r < 0 && errno == EBADF) return 0;
    return r < 0 ? failed() : 0;
  }

  int list_in(int directory, std::vector<std::string>& names) override {
    const int fd = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return failed();
    DIR* dir = ::fdopendir(fd);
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

FileSystem& native_file_system() {
  static PosixFileSystem instance;
  return instance;
}

void remove_pending_temporary_files() {
  const int saved_errno = errno;
  for (PendingTemporary& slot : g_pending) {
    if (slot.used != 0) ::unlinkat(slot.directory, slot.name, 0);
  }
  errno = saved_errno;
}

}  // namespace tally
