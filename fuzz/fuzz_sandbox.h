#pragma once
/// What the fuzz targets share: a directory of their own to run in, a file system that keeps
/// every change inside it and remembers what was changed, and the test of a run-time error
/// against the errors the programs may meet.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "shared/files.h"

namespace tally::fuzzing {

/// Stops the fuzzer with `what` on standard error: a finding.
[[noreturn]] void finding(const std::string& what);

/// True for the errors a run of either program may end with: a number of the error table.
/// Errors 5, 11, 52, 54, 55, 59 and 63 only guard against misuse and are never among them.
bool is_table_error(int number);

/// A directory under /dev/shm (or the temporary directory) that is the current directory of the
/// process from the first call on and emptied by `clear_sandbox`.
const std::string& sandbox();

/// Removes everything in the sandbox.
void clear_sandbox();

/// Puts `bytes` into the sandbox file `name`.
void put_file(const std::string& name, const std::string& bytes);

/// The bytes of the sandbox file `name`; false when it cannot be read.
bool get_file(const std::string& name, std::string& bytes);

/// The names in the sandbox, sorted.
std::vector<std::string> sandbox_names();

/// The real file layer, except that no output goes outside the sandbox: beginning one there
/// fails with EACCES, as a file system refusing the write would. Every other change (the
/// temporary file, the rename, the removals) is made in the directory of the output begun, and
/// inputs are only opened for reading, so reading stays free. Every output path is noted.
class SandboxFileSystem final : public Files {
 public:
  SandboxFileSystem();

  /// Paths written since the last `forget`.
  const std::set<std::string>& changed() const { return changed_; }
  void forget() { changed_.clear(); }

  int resolve(std::string_view name, const DriveMap& drives, ResolvedName& out,
              FileFailure& failure) override {
    return real_->resolve(name, drives, out, failure);
  }
  int open_input(const std::string& path, InputOpening& out) override {
    return real_->open_input(path, out);
  }
  long read_at(int handle, void* data, std::size_t size, std::int64_t offset) override {
    return real_->read_at(handle, data, size, offset);
  }
  int close(int handle) override { return real_->close(handle); }
  int begin_output(const std::string& path, std::unique_ptr<PendingOutput> beside,
                   std::unique_ptr<PendingOutput>& out, FileFailure& failure) override;
  int probe_output(const std::string& path, FileFailure& failure) override {
    return real_->probe_output(path, failure);
  }

 private:
  std::unique_ptr<Files> real_;
  std::set<std::string> changed_;
};

}  // namespace tally::fuzzing
