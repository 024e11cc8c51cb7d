#pragma once
/// The native file layer for tests, with its steps scripted: every step goes to the real file
/// system, except the steps a test has told it to fail (with a chosen errno) or to store only
/// part of their bytes. The test can then assert the error number and look at exactly what is
/// left on disk.
///
///   ScriptedFileSystem fs;
///   fs.fail(FsCall::create_temporary, ENOSPC);  // the next create fails with ENOSPC
///   fs.short_write(100, 2);                     // the write after next stores 100 bytes
///   ChannelTable files{fs};

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "shared/files.h"

namespace tally::testing {

/// The kinds of step a test can fail and count.
using FsCall = FileCall;

class ScriptedFileSystem final : public CallScript {
 public:
  ScriptedFileSystem() : files_(native_files(this)) {}
  ScriptedFileSystem(const ScriptedFileSystem&) = delete;
  ScriptedFileSystem& operator=(const ScriptedFileSystem&) = delete;

  /// The scripted file layer, for a channel table or a program.
  operator Files&() { return *files_; }
  Files& files() { return *files_; }

  /// Makes `times` steps of kind `call`, starting with the `nth` one made after this (counted
  /// from 1), fail with errno_value. A failed close still releases the real handle.
  void fail(FsCall call, int errno_value, int nth = 1, int times = 1);

  /// Makes the `nth` write made after this store only its first `stored` bytes (for real) and
  /// report that count.
  void short_write(std::size_t stored, int nth = 1);

  /// Forgets every rule, count, step and write size, as if newly made.
  void reset();

  /// How many steps of kind `call` were made, failed ones included.
  int count(FsCall call) const { return counts_[static_cast<std::size_t>(call)]; }

  /// Every step made, in order, failed ones included.
  const std::vector<FsCall>& calls() const { return calls_; }

  /// The byte counts that the writes asked to store, in order.
  const std::vector<std::size_t>& write_sizes() const { return write_sizes_; }

  /// The random parts of temporary files' names, one per name tried: random_salt, unless a test
  /// fixes the names.
  std::function<std::uint64_t()> temporary_salt = random_salt;

  int before(FileCall call, std::size_t& size) override;
  std::uint64_t salt() override { return temporary_salt(); }

 private:
  struct Rule {
    FsCall call;
    int first;  // step numbers (from 1, since construction) the rule covers
    int last;
    int errno_value;  // 0 for a short write
    std::size_t stored = 0;
  };

  std::array<int, kFileCallKinds> counts_{};
  std::vector<Rule> rules_;
  std::vector<FsCall> calls_;
  std::vector<std::size_t> write_sizes_;
  std::unique_ptr<Files> files_;
};

/// The native file layer without a script, for tests that use the real files as they are.
Files& real_files();

/// Names by path as std::filesystem sees them, for tests of locating names on real files.
FileNames& real_names();

/// Whether the real file system makes unnamed temporary files in the current directory (the
/// file layer then names one only at the commit); where it makes none (Windows, or a POSIX file
/// system without them) the temporary file is named from the start.
bool makes_unnamed_temporaries();

/// Which create_temporary step of an output file first makes a named file once unnamed ones are
/// refused: 2 where the layer asks for an unnamed one first (POSIX), else 1 (Windows).
int first_named_create();

/// Makes the next output file's temporary file a named one: the layer's ask for an unnamed one,
/// where it makes one, is refused.
void refuse_unnamed_temporaries(ScriptedFileSystem& fs);

}  // namespace tally::testing
