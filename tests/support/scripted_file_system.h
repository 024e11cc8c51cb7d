#pragma once
/// A file system for tests: every call goes to the real one, except the calls a test has told it
/// to fail (with a chosen errno) or to store only part of their bytes. The test can then assert
/// the error number and look at exactly what is left on disk.
///
///   ScriptedFileSystem fs;
///   fs.fail(FsCall::create_temporary, ENOSPC);  // the next create fails with ENOSPC
///   fs.short_write(100, 2);                     // the write after next stores 100 bytes
///   ChannelTable files{fs};

#include <array>
#include <cstddef>
#include <vector>

#include "shared/file_system.h"

namespace tally::testing {

/// The kinds of call a test can fail and count: the calls that reach files and directories.
/// The drive calls, the umask and the process calls are neither failed nor counted.
enum class FsCall {
  open_existing,
  read,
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

// It implements the interfaces of every call an FsCall names, each call counted; the drive
// letters and the process facts are the wrapped file system's.
class ScriptedFileSystem final : public FileReading,
                                 public FileWriting,
                                 public FileNames,
                                 public OutputTargets,
                                 public FileCreation,
                                 public FileKeeping,
                                 public EntryChanges,
                                 public StaleTemporaries {
 public:
  explicit ScriptedFileSystem(const FileSystem& real = native_file_system()) : real_(real) {}
  ScriptedFileSystem(const ScriptedFileSystem&) = delete;
  ScriptedFileSystem& operator=(const ScriptedFileSystem&) = delete;

  /// This file system, for a channel table or a program.
  operator FileSystem() {
    return {this, this, this, real_.drives, this, this, this, this, this, real_.processes};
  }

  /// Makes `times` calls of kind `call`, starting with the `nth` one made after this (counted
  /// from 1), return -errno_value without reaching the real file system. A failed close still
  /// releases the real handle.
  void fail(FsCall call, int errno_value, int nth = 1, int times = 1);

  /// Makes the `nth` write made after this store only its first `stored` bytes (for real) and
  /// report that count.
  void short_write(std::size_t stored, int nth = 1);

  /// Forgets every rule, count, call and write size, as if newly made.
  void reset();

  /// How many calls of kind `call` were made, failed ones included.
  int count(FsCall call) const { return counts_[static_cast<std::size_t>(call)]; }

  /// Every call made, in order, failed ones included.
  const std::vector<FsCall>& calls() const { return calls_; }

  /// The byte counts that the writes asked to store, in order.
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }

  int open_existing(const std::string& path, FileAccess access) override;
  /// Counted and failed as open_existing, the call it is for reading.
  int open_input(const std::string& path, InputOpening& out) override;
  long read(int handle, void* data, std::size_t size) override;
  long read_at(int handle, void* data, std::size_t size, std::int64_t offset) override;
  long write(int handle, const void* data, std::size_t size) override;
  int set_permissions(int handle, unsigned permissions) override;
  int sync(int handle) override;
  int close(int handle) override;
  int status(const std::string& path, FileStatus& out) override;
  int read_link(const std::string& path, std::string& out) override;
  int list_directory(const std::string& path, std::vector<std::string>& names) override;
  int current_directory(std::string& out) override;
  int find_output_target(const std::string& path, OutputTarget& out) override;
  int find_output_target_in(int directory, const std::string& path, OutputTarget& out) override;
  int may_create_in(int directory) override;
  int create_temporary(int directory, const std::string& name) override;
  int set_owner(int handle, unsigned owner, unsigned group) override;
  int link_temporary(int handle, int directory, const std::string& name) override;
  int rename_in(int directory, const std::string& from, const std::string& to) override;
  int remove_in(int directory, const std::string& name) override;
  int sync_directory(int directory) override;
  int list_in(int directory, std::vector<std::string>& names) override;
  int set_attributes(int handle, const std::vector<FileAttribute>& attributes) override;
  int remove_if_abandoned(int directory, const std::string& name) override;

 private:
  struct Rule {
    FsCall call;
    int first;  // call numbers (from 1, since construction) the rule covers
    int last;
    int errno_value;  // 0 for a short write
    std::size_t stored = 0;
  };
  // Counts the call; returns the rule that covers it, or nullptr.
  const Rule* next(FsCall call);

  FileSystem real_;
  std::array<int, static_cast<std::size_t>(FsCall::may_create_in) + 1>
      counts_{};  // may_create_in is the last
  std::vector<Rule> rules_;
  std::vector<FsCall> calls_;
  std::vector<std::size_t> write_sizes_;
};

/// Whether the real file system makes unnamed temporary files in the current directory (the
/// file layer then names one only at the commit); where it makes none (Windows, or a POSIX file
/// system without them) the temporary file is named from the start.
bool makes_unnamed_temporaries();

}  // namespace tally::testing
