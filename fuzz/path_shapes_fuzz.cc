// Path shapes on a real tree: the input builds a small tree in the sandbox (directories, regular
// files, FIFOs, symbolic links with relative and absolute targets, ".", "..", empty components,
// case variants), then names an output and an input in it, which are opened through the real
// file system as the programs open them. Whatever the tree, the opening ends at once with the
// file written (and no temporary file left) or with an error of the table, and nothing outside
// the sandbox is written. A pipe that made an open wait would stop the fuzzer (a timeout).
//
// Input: a sequence of objects, each a kind byte and a path; then the output name and the input
// name. Paths and link targets are spelled from a small vocabulary, so that a link that climbs
// out of the sandbox meets no name of the system's.

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>

#include "fuzz/fuzz_sandbox.h"
#include "shared/file_channels.h"
#include "shared/runtime_errors.h"

namespace {

using tally::fuzzing::finding;
using tally::fuzzing::sandbox;

constexpr const char* kNames[] = {"a",       "A",       "b",         "B",
                                  "avg.ans", "AVG.ANS", "users.dat", "USERS.DAT"};
constexpr std::size_t kNameCount = sizeof kNames / sizeof kNames[0];

// Reads the input a byte at a time; 0 once it is used up.
struct Bytes {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t at = 0;
  bool more() const { return at < size; }
  std::uint8_t next() { return at < size ? data[at++] : 0; }
};

// A path of one to three plain names, to create an object at.
std::string object_path(Bytes& in) {
  std::string path;
  const int parts = 1 + in.next() % 3;
  for (int i = 0; i < parts; ++i) {
    if (i > 0) path += '/';
    path += kNames[in.next() % kNameCount];
  }
  return path;
}

// A path with every shape: names, ".", "..", empty components, both separators where
// `separators` allows them.
std::string shaped_path(Bytes& in, bool backslash) {
  std::string path;
  const int parts = in.next() % 5;
  for (int i = 0; i < parts; ++i) {
    const std::uint8_t b = in.next();
    if (i > 0 || b & 0x80) path += backslash && (b & 0x40) ? '\\' : '/';
    switch (b % 12) {
      case 8:
        path += ".";
        break;
      case 9:
        path += "..";
        break;
      case 10:
        break;  // an empty component
      case 11:
        path += "./";
        break;
      default:
        path += kNames[b % kNameCount];
    }
  }
  return path;
}

// A link target: relative, absolute inside the sandbox, or one of the system's directories and
// harmless devices.
std::string link_target(Bytes& in) {
  switch (in.next() % 8) {
    case 0:
      return "/";
    case 1:
      return "//.";
    case 2:
      return "/dev/null";
    case 3:
      return "/dev/zero";
    case 4:
    case 5:
      return sandbox() + "/" + shaped_path(in, false);
    default:
      return shaped_path(in, false);
  }
}

// The real file layer, except that an output whose bytes would go outside the sandbox is
// refused after the walk (which writes nothing) and before anything is made or written: the
// handles the walk opened (the target's directory, or an object written in place) must all be
// inside it, or be a harmless device.
class GuardFileSystem final : public tally::CallScript {
 public:
  GuardFileSystem() : files_(tally::native_files(this)) {}
  operator tally::Files&() { return *files_; }

  int before(tally::FileCall call, std::size_t&) override {
    switch (call) {
      case tally::FileCall::find_output_target:
      case tally::FileCall::find_output_target_in:
        walked_from_ = open_handles();
        return 0;
      case tally::FileCall::create_temporary:
      case tally::FileCall::write:
        return escapes() ? EACCES : 0;
      default:
        return 0;
    }
  }
  std::uint64_t salt() override { return tally::random_salt(); }

 private:
  static std::set<std::string> open_handles() {
    std::set<std::string> names;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", ec))
      names.insert(entry.path().filename().string());
    return names;
  }
  // A handle opened since the walk began leads outside the sandbox.
  bool escapes() const {
    for (const std::string& fd : open_handles()) {
      if (walked_from_.count(fd) != 0) continue;
      std::error_code ec;
      const std::string where = std::filesystem::read_symlink("/proc/self/fd/" + fd, ec).string();
      if (ec || where == "/dev/null" || where == "/dev/zero" || inside(where)) continue;
      return true;
    }
    return false;
  }
  static bool inside(const std::string& path) {
    return path == sandbox() || path.starts_with(sandbox() + "/");
  }

  std::set<std::string> walked_from_;
  std::unique_ptr<tally::Files> files_;
};

bool has_temporary(const std::string& dir) {
  std::error_code ec;
  for (auto it = std::filesystem::recursive_directory_iterator(dir, ec);
       it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
    if (ec) break;
    const std::string name = it->path().filename().string();
    if (name.front() == '.' && name.ends_with(".tmp")) return true;
    if (it->is_symlink(ec)) it.disable_recursion_pending();
  }
  return false;
}

void check_error(const tally::RuntimeError& failure, const char* what) {
  if (!tally::fuzzing::is_table_error(failure.number()))
    finding(std::string(what) + " ended with error " + std::to_string(failure.number()));
}

// Makes the object of `kind` at `path` in the sandbox without following any link on the way,
// so that no object is ever made outside it.
void make_object(std::uint8_t kind, const std::string& path, Bytes& in) {
  const std::string target = kind % 4 == 3 ? link_target(in) : std::string();
  int dir = ::open(".", O_PATH | O_DIRECTORY | O_CLOEXEC);
  std::size_t start = 0;
  for (std::size_t slash; dir >= 0 && (slash = path.find('/', start)) != std::string::npos;
       start = slash + 1) {
    const int next = ::openat(dir, path.substr(start, slash - start).c_str(),
                              O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    dir = next;
  }
  if (dir < 0) return;
  const std::string name = path.substr(start);
  switch (kind % 4) {
    case 0:
      (void)::mkdirat(dir, name.c_str(), 0755);
      break;
    case 1: {
      const int fd = ::openat(dir, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW, 0644);
      if (fd >= 0) {
        (void)!::write(fd, "old\r\n", 5);
        ::close(fd);
      }
      break;
    }
    case 2:
      (void)::mkfifoat(dir, name.c_str(), 0644);
      break;
    default:
      (void)::symlinkat(target.c_str(), dir, name.c_str());
  }
  ::close(dir);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  tally::fuzzing::clear_sandbox();
  Bytes in{data, size};
  const int objects = in.next() % 12;
  for (int i = 0; i < objects && in.more(); ++i) {
    const std::uint8_t kind = in.next();
    make_object(kind, object_path(in), in);
  }
  const std::string output = shaped_path(in, true);
  const std::string input = shaped_path(in, true);

  GuardFileSystem fs;
  tally::ChannelTable files(fs);
  if (!output.empty()) {
    try {
      tally::open_file_channel(files, output, 1, tally::kNoRecordLength,
                               tally::ChannelMode::sequential_output);
      tally::write_channel_bytes(files, 1, "new bulletin\r\n");
      tally::close_all_channels(files);
    } catch (const tally::RuntimeError& failure) {
      check_error(failure, "the output");
    }
    if (tally::any_channel_open(files)) finding("an output channel is still open");
    if (has_temporary(sandbox())) finding("a temporary file is left");
  }
  if (!input.empty()) {
    try {
      tally::open_file_channel(files, input, 2, tally::kNoRecordLength,
                               tally::ChannelMode::sequential_input);
      // An input is a regular file, so it ends: within a few more bytes than any file here
      // holds.
      int count = 0;
      while (tally::read_channel_byte(files, 2) != tally::kEndOfFile) {
        if (++count > 64) finding("an input goes on and on");
      }
      tally::close_all_channels(files);
    } catch (const tally::RuntimeError& failure) {
      check_error(failure, "the input");
    }
  }
  return 0;
}
