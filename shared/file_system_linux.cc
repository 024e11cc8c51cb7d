// Linux's file layer. Every path is walked by the link rules (link_walk_linux.h); an input is
// looked at through an O_PATH handle and opened through /proc/self/fd only when it is a regular
// file; an output's temporary file is unnamed (O_TMPFILE) where the file system allows and named
// by linkat at the commit, else named and locked (F_OFD_SETLK) from the start, so that a cleaner
// can tell a live writer's file from an abandoned one.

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
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared/file_names.h"
#include "shared/files.h"
#include "shared/interrupted_calls.h"
#include "shared/link_walk_linux.h"
#include "shared/pending_temporaries.h"
#include "shared/temporary_names.h"

namespace tally {
namespace {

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

// The steps of the file layer below each ask first whether a test's script has them fail.
using Calls = ScriptedSteps;

// Releases `handle` whatever the result; never repeated: on this platform the handle is gone
// even when close reports EINTR.
int close_handle(const Calls& calls, int handle) {
  const int fault = calls.fault(FileCall::close);
  forget_pending_in(handle);
  if (::close(handle) == 0 || errno == EINTR) return fault;
  return fault < 0 ? fault : failed();
}

// The walk's last entry looked at without opening its object, and only a regular file then
// opened, the very object looked at; with `out.take_owner` the owner's authority is taken first.
int open_regular_input(const Calls& calls, const std::string& path, InputOpening& out) {
  if (const int fault = calls.fault(FileCall::open_input); fault < 0) return fault;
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

// Writes all of `size` bytes where the file takes them: a partial store is continued, so that
// a short count means the file system stopped storing, not that a signal cut the request.
long write_all(const Calls& calls, int handle, const void* data, std::size_t size) {
  if (const int fault = calls.write_fault(size); fault < 0) return fault;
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

// Resolving and locating names, by path.
class LinuxNames final : public FileNames {
 public:
  explicit LinuxNames(const Calls& calls) : calls_(calls) {}

  int status(const std::string& path, FileStatus& out) override {
    if (const int fault = calls_.fault(FileCall::status); fault < 0) return fault;
    struct stat st {};
    const int r = retry_interrupted([&] { return ::stat(path.c_str(), &st); });
    if (r < 0) return failed();
    out.is_directory = S_ISDIR(st.st_mode);
    out.is_regular = S_ISREG(st.st_mode);
    out.permissions = static_cast<unsigned>(st.st_mode) & 07777u;
    return 0;
  }

  int read_link(const std::string& path, std::string& out) override {
    if (const int fault = calls_.fault(FileCall::read_link); fault < 0) return fault;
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
    if (const int fault = calls_.fault(FileCall::list_directory); fault < 0) return fault;
    DIR* dir = nullptr;
    if (retry_interrupted([&] {
          dir = ::opendir(path.c_str());
          return dir != nullptr ? 0 : -1;
        }) < 0)
      return failed();
    return read_names(dir, names);
  }

  int current_directory(std::string& out) override {
    if (const int fault = calls_.fault(FileCall::current_directory); fault < 0) return fault;
    std::vector<char> text(PATH_MAX);
    while (retry_interrupted(
               [&] { return ::getcwd(text.data(), text.size()) != nullptr ? 0 : -1; }) < 0) {
      if (errno != ERANGE) return failed();
      text.resize(text.size() * 2);
    }
    out = text.data();
    return 0;
  }

 private:
  const Calls& calls_;
};

int find_output_target(const Calls& calls, const std::string& path, OutputTarget& out) {
  if (const int fault = calls.fault(FileCall::find_output_target); fault < 0) return fault;
  const int root = retry_interrupted([] { return ::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC); });
  return walk_to_target(root, false, path, out);
}

// find_output_target from the held `directory`, which the call takes, while the path's
// directory part still names it: one replaced or renamed since gives -EOPNOTSUPP, and the path
// is then walked afresh.
int find_output_target_in(const Calls& calls, int directory, const std::string& path,
                          OutputTarget& out) {
  if (const int fault = calls.fault(FileCall::find_output_target_in); fault < 0) {
    ::close(directory);
    return fault;
  }
  struct stat held {};
  struct stat named {};
  const std::string parent = directory_of(path);
  if (status_of(directory, held) < 0 ||
      retry_interrupted([&] { return ::stat(parent.c_str(), &named); }) < 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
    ::close(directory);
    return -EOPNOTSUPP;
  }
  return walk_to_target(directory, true, path, out, &held);
}

// Whether an output file could be written at `path`, by the walk of find_output_target, opening
// nothing for writing: 0 or the -errno the opening would meet; `refusing_directory` names the
// target's directory where it is the one that may not be written.
int check_output_target(const Calls& calls, const std::string& path, std::string& refusal,
                        std::string& refusing_directory) {
  Walk walk;
  int handle = -1;
  struct stat st {};
  std::string entry;
  int r = walk_to_entry(walk, path, handle, st, entry);
  refusal = walk.refusal;
  const auto may = [&](int fd, const char* name, int how) {
    const int flags = AT_EACCESS | (name[0] == '\0' ? AT_EMPTY_PATH : 0);
    return retry_interrupted([&] { return ::faccessat(fd, name, how, flags); }) < 0 ? failed() : 0;
  };
  // A new file in the directory, or the replacement's rename there.
  const auto may_in_directory = [&] {
    int result = calls.fault(FileCall::may_create_in);
    if (result == 0) result = may(walk.directory, ".", W_OK | X_OK);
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

// A temporary file in `directory` for writing, with permission bits 0600: unnamed when `name` is
// empty (-EOPNOTSUPP where the file system has none), otherwise exclusively under `name`
// (-EEXIST also when a cleaner held it at once). The file is locked for as long as this process
// may still rename it (see remove_if_abandoned).
int create_temporary(const Calls& calls, int directory, const std::string& name) {
  if (const int fault = calls.fault(FileCall::create_temporary); fault < 0) return fault;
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

// The owner and group, as far as this process may: both, else the group only, else neither
// (which is no failure).
int set_owner(const Calls& calls, int handle, unsigned owner, unsigned group) {
  if (const int fault = calls.fault(FileCall::set_owner); fault < 0) return fault;
  const auto change = [&](uid_t to_owner) {
    return retry_interrupted([&] { return ::fchown(handle, to_owner, static_cast<gid_t>(group)); });
  };
  if (change(static_cast<uid_t>(owner)) == 0) return 0;
  if (errno != EPERM) return failed();
  if (change(static_cast<uid_t>(-1)) == 0) return 0;
  return errno == EPERM ? 0 : failed();
}

int set_permissions(const Calls& calls, int handle, unsigned permissions) {
  if (const int fault = calls.fault(FileCall::set_permissions); fault < 0) return fault;
  const int r =
      retry_interrupted([&] { return ::fchmod(handle, static_cast<mode_t>(permissions)); });
  return r < 0 ? failed() : 0;
}

// The extended attributes of the file replaced; one the file system does not keep is skipped.
int set_attributes(const Calls& calls, int handle, const std::vector<FileAttribute>& attributes) {
  if (const int fault = calls.fault(FileCall::set_attributes); fault < 0) return fault;
  for (const FileAttribute& attribute : attributes) {
    const int r = retry_interrupted([&] {
      return ::fsetxattr(handle, attribute.name.c_str(), attribute.value.data(),
                         attribute.value.size(), 0);
    });
    if (r < 0 && errno != ENOTSUP) return failed();
  }
  return 0;
}

int sync_file(const Calls& calls, int handle) {
  if (const int fault = calls.fault(FileCall::sync); fault < 0) return fault;
  const int r = retry_interrupted([&] { return ::fsync(handle); });
  return r < 0 ? failed() : 0;
}

// Gives the unnamed temporary file `handle` the name `name` in `directory`.
int link_temporary(const Calls& calls, int handle, int directory, const std::string& name) {
  if (const int fault = calls.fault(FileCall::link_temporary); fault < 0) return fault;
  // Noted before the name exists, so that a signal between the two leaves nothing. The slot's
  // handle keeps the file's lock from now until the rename, after the file's own handle is
  // closed.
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

int rename_in(const Calls& calls, int directory, const std::string& from, const std::string& to) {
  if (const int fault = calls.fault(FileCall::rename_in); fault < 0) return fault;
  const int r =
      retry_interrupted([&] { return ::renameat(directory, from.c_str(), directory, to.c_str()); });
  if (r < 0) return failed();
  forget_pending(directory, from);
  return 0;
}

int remove_in(const Calls& calls, int directory, const std::string& name) {
  if (const int fault = calls.fault(FileCall::remove_in); fault < 0) return fault;
  const int r = retry_interrupted([&] { return ::unlinkat(directory, name.c_str(), 0); });
  const int result = r < 0 ? failed() : 0;
  if (result == 0 || result == -ENOENT) forget_pending(directory, name);
  return result;
}

int sync_directory(const Calls& calls, int directory) {
  if (const int fault = calls.fault(FileCall::sync_directory); fault < 0) return fault;
  const int r = retry_interrupted([&] { return ::fsync(directory); });
  // A directory this process may not read has only a handle for lookups, which cannot be
  // synced: the rename is then as durable as the system makes it by itself.
  if (r < 0 && errno == EBADF) return 0;
  return r < 0 ? failed() : 0;
}

// Removes the temporary file `name` in `directory` when no live writer holds it (its lock can be
// taken): 0 when removed, -EAGAIN while a writer holds it or when it is no file of this program,
// -EOPNOTSUPP where the file system has no such locks.
int remove_if_abandoned(const Calls& calls, int directory, const std::string& name) {
  if (const int fault = calls.fault(FileCall::remove_if_abandoned); fault < 0) return fault;
  const int fd = retry_interrupted([&] {
    return ::openat(directory, name.c_str(),
                    O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return failed();
  struct stat st {};
  if (status_of(fd, st) < 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return -EAGAIN;
  }
  // A writer's write lock refuses this read lock; so does one of another cleaner's, which only
  // means the file goes anyway.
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

// The names in `directory`, without "." and "..".
int list_in(const Calls& calls, int directory, std::vector<std::string>& names) {
  if (const int fault = calls.fault(FileCall::list_in); fault < 0) return fault;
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

unsigned new_file_permissions() {
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666u & ~static_cast<unsigned>(mask);
}

// Temporary files of the target `entry` that a run which has since ended left in `directory`
// (it was killed before it could remove them) are removed: those no live writer holds locked,
// or where the file system has no such locks, those whose process has gone. Failures change
// nothing and are not reported.
void remove_stale_temporaries(const Calls& calls, int directory, const std::string& entry,
                              const std::vector<std::string>& names) {
  const pid_t self = ::getpid();
  for (const std::string& name : names) {
    const int pid = temporary_owner(name, entry);
    if (pid <= 0 || remove_if_abandoned(calls, directory, name) != -EOPNOTSUPP) continue;
    if (pid != self && ::kill(pid, 0) < 0 && errno == ESRCH) remove_in(calls, directory, name);
  }
}

// An output file of this layer: written in place (no directory), or a temporary file in the
// target's directory that the commit puts in the target's place.
struct LinuxOutput final : PendingOutput {
  explicit LinuxOutput(const Calls& layer_calls) : calls(layer_calls) {}
  ~LinuxOutput() override {
    if (handle >= 0) close_handle(calls, handle);
    if (directory < 0) return;
    if (!temp_entry.empty()) remove_in(calls, directory, temp_entry);
    close_handle(calls, directory);
  }
  long write(const void* data, std::size_t size) override {
    return write_all(calls, handle, data, size);
  }
  int commit() override;
  // Names the unnamed temporary file under a fresh name.
  int name_temporary();

  const Calls& calls;
  int handle = -1;
  int directory = -1;
  std::string entry;       // the target's entry in the directory
  std::string temp_entry;  // the temporary file's, empty while it is unnamed
  bool replaces_existing = false;
  unsigned owner = 0;
  unsigned group = 0;
  unsigned permissions = 0;
  std::vector<FileAttribute> attributes;
  // The directory is the one the path's directory part names, and its names as listed at the
  // beginning: both may serve the next output file there once this one is committed.
  bool reusable = false;
  std::vector<std::string> names;
};

int LinuxOutput::name_temporary() {
  int r = -EEXIST;
  for (int attempt = 0; attempt < 100 && r == -EEXIST; ++attempt) {
    const std::string name = temporary_entry(entry, static_cast<int>(::getpid()), calls.salt());
    r = link_temporary(calls, handle, directory, name);
    if (r == 0) temp_entry = name;
  }
  return r;
}

int LinuxOutput::commit() {
  if (directory < 0) {
    // Written in place.
    const int r = close_handle(calls, handle);
    handle = -1;
    return r;
  }
  // Owner, group, bits and attributes first, so that the file's own sync makes them durable
  // with its data; the access ACL after the bits, as it sets the group bits from its mask.
  int r = replaces_existing ? set_owner(calls, handle, owner, group) : 0;
  if (r == 0) {
    const unsigned bits = replaces_existing ? permissions & 0777u : new_file_permissions();
    r = set_permissions(calls, handle, bits);
  }
  if (r == 0 && replaces_existing) r = set_attributes(calls, handle, attributes);
  if (r == 0) r = sync_file(calls, handle);
  if (r == 0 && temp_entry.empty()) r = name_temporary();
  const int closed = close_handle(calls, handle);
  handle = -1;
  if (r == 0) r = closed;
  if (r == 0) r = rename_in(calls, directory, temp_entry, entry);
  if (r < 0) return r;
  temp_entry.clear();  // it is the target now
  r = sync_directory(calls, directory);
  if (r < 0 || !reusable) {
    close_handle(calls, directory);
    directory = -1;
  }
  return r;
}

class LinuxFiles final : public Files {
 public:
  explicit LinuxFiles(CallScript* script) : Files(false), calls_{script} {}

  int resolve(std::string_view name, const DriveMap& drives, ResolvedName& out,
              FileFailure& failure) override {
    LinuxNames names(calls_);
    const int r = resolve_name_for(names, nullptr, name, drives, out);
    if (r < 0) failure.path = ".";
    return r;
  }

  int open_input(const std::string& path, InputOpening& out) override {
    LinuxNames names(calls_);
    return open_located_input(names, path, out, [&](const std::string& found) {
      return open_regular_input(calls_, found, out);
    });
  }

  long read_at(int handle, void* data, std::size_t size, std::int64_t offset) override {
    if (const int fault = calls_.fault(FileCall::read_at); fault < 0) return fault;
    if (offset < 0) return -EINVAL;
    const ssize_t n =
        retry_interrupted([&] { return ::pread(handle, data, size, static_cast<off_t>(offset)); });
    return n < 0 ? failed() : static_cast<long>(n);
  }

  int close(int handle) override { return close_handle(calls_, handle); }

  int begin_output(const std::string& path, std::unique_ptr<PendingOutput> beside,
                   std::unique_ptr<PendingOutput>& out, FileFailure& failure) override;

  int probe_output(const std::string& path, FileFailure& failure) override {
    LocatedFile located;
    int r = locate(path, located, LookFor::output, failure.path);
    if (r < 0) return r;
    std::string refusing_directory;
    r = check_output_target(calls_, located.path, failure.refusal, refusing_directory);
    // A directory that may not be written is named as the directory, as beginning names it.
    if (refused_by_directory(r) && !refusing_directory.empty()) failure.path = refusing_directory;
    return r;
  }

 private:
  // Locates `path`; `where` is the path as found, or the directory that failed.
  int locate(const std::string& path, LocatedFile& located, LookFor purpose, std::string& where) {
    LinuxNames names(calls_);
    return locate_for(names, path, located, purpose, where);
  }
  // Where the output file at the located `path` goes: the directory `beside` holds serves when
  // the path's directory part still names it, with its listing (`names`, `listed`).
  int find_target(const std::string& path, std::unique_ptr<PendingOutput> beside,
                  OutputTarget& target, std::vector<std::string>& names, bool& listed);

  Calls calls_;
};

int LinuxFiles::find_target(const std::string& path, std::unique_ptr<PendingOutput> beside,
                            OutputTarget& target, std::vector<std::string>& names, bool& listed) {
  int r = -EOPNOTSUPP;
  // `beside` came from this layer's begin_output.
  auto* held = static_cast<LinuxOutput*>(beside.get());
  if (held != nullptr && held->directory >= 0 && directory_of(held->path) == directory_of(path)) {
    r = find_output_target_in(calls_, std::exchange(held->directory, -1), path, target);
    if (r == 0 && target.direct) {
      names = std::move(held->names);
      listed = true;
    }
  }
  beside.reset();
  if (r == -EOPNOTSUPP) r = find_output_target(calls_, path, target);
  return r;
}

int LinuxFiles::begin_output(const std::string& path, std::unique_ptr<PendingOutput> beside,
                             std::unique_ptr<PendingOutput>& out, FileFailure& failure) {
  LocatedFile located;
  int r = locate(path, located, LookFor::output, failure.path);
  if (r < 0) return r;
  OutputTarget target;
  std::vector<std::string> names;
  bool listed = false;
  r = find_target(located.path, std::move(beside), target, names, listed);
  if (r < 0) {
    failure.refusal = target.refusal;
    return r;
  }
  auto output = std::make_unique<LinuxOutput>(calls_);
  output->path = located.path;
  if (target.in_place >= 0) {
    // A device or a pipe cannot be replaced by a rename; it is written directly.
    close_handle(calls_, target.directory);
    output->handle = target.in_place;
    out = std::move(output);
    return 0;
  }
  output->directory = target.directory;
  output->entry = target.name;
  output->replaces_existing = target.exists;
  output->owner = target.owner;
  output->group = target.group;
  output->permissions = target.permissions;
  output->attributes = std::move(target.attributes);
  if (!listed) listed = list_in(calls_, output->directory, names) >= 0;
  remove_stale_temporaries(calls_, output->directory, output->entry, names);
  if (target.direct && listed) {
    output->reusable = true;
    output->names = std::move(names);
  }
  // Unnamed where the file system allows, so that a killed run leaves nothing; else named.
  r = create_temporary(calls_, output->directory, "");
  if (r == -EOPNOTSUPP) {
    r = -EEXIST;
    for (int attempt = 0; attempt < 100 && r == -EEXIST; ++attempt) {
      output->temp_entry =
          temporary_entry(output->entry, static_cast<int>(::getpid()), calls_.salt());
      r = create_temporary(calls_, output->directory, output->temp_entry);
    }
  }
  if (r < 0) {
    output->temp_entry.clear();
    // A directory that may not be written is named as the directory.
    if (refused_by_directory(r) && !target.directory_path.empty())
      failure.path = target.directory_path;
    return r;
  }
  output->handle = r;
  out = std::move(output);
  return 0;
}

}  // namespace

std::unique_ptr<Files> native_files(CallScript* script) {
  return std::make_unique<LinuxFiles>(script);
}

void remove_pending_temporary_files() {
  const int saved_errno = errno;
  g_pending.each([](const PendingEntry& entry) { ::unlinkat(entry.directory, entry.name, 0); });
  errno = saved_errno;
}

}  // namespace tally
