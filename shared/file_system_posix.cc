#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <string>
#include <vector>

#include "shared/file_system.h"

namespace tally {
namespace {

// The one place where an interrupted call is repeated: a signal arriving during a system call
// (the break key, a terminal resize) must not turn into a file error.
template <typename Call>
auto retry_interrupted(Call call) {
  for (;;) {
    auto result = call();
    if (result >= 0 || errno != EINTR) return result;
  }
}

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

  int create_new(const std::string& path, FileAccess access, unsigned permissions) override {
    const int fd = retry_interrupted([&] {
      return ::open(path.c_str(), open_flags(access) | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY,
                    static_cast<mode_t>(permissions));
    });
    return fd < 0 ? failed() : fd;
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

  int rename(const std::string& from, const std::string& to) override {
    const int r = retry_interrupted([&] { return ::rename(from.c_str(), to.c_str()); });
    return r < 0 ? failed() : 0;
  }

  int remove(const std::string& path) override {
    const int r = retry_interrupted([&] { return ::unlink(path.c_str()); });
    return r < 0 ? failed() : 0;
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

  int current_directory(std::string& out) override {
    std::vector<char> text(PATH_MAX);
    while (::getcwd(text.data(), text.size()) == nullptr) {
      if (errno != ERANGE) return failed();
      text.resize(text.size() * 2);
    }
    out = text.data();
    return 0;
  }
};

}  // namespace

FileSystem& native_file_system() {
  static PosixFileSystem instance;
  return instance;
}

}  // namespace tally
