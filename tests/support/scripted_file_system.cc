#include "support/scripted_file_system.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

namespace tally::testing {

void ScriptedFileSystem::fail(FsCall call, int errno_value, int nth, int times) {
  const int first = count(call) + nth;
  rules_.push_back({call, first, first + times - 1, errno_value});
}

void ScriptedFileSystem::short_write(std::size_t stored, int nth) {
  const int first = count(FsCall::write) + nth;
  rules_.push_back({FsCall::write, first, first, 0, stored});
}

void ScriptedFileSystem::reset() {
  counts_ = {};
  rules_.clear();
  calls_.clear();
  write_sizes_.clear();
}

int ScriptedFileSystem::before(FileCall call, std::size_t& size) {
  if (call == FsCall::write) write_sizes_.push_back(size);
  calls_.push_back(call);
  const int number = ++counts_[static_cast<std::size_t>(call)];
  for (const Rule& rule : rules_) {
    if (rule.call != call || number < rule.first || number > rule.last) continue;
    if (rule.errno_value != 0) return rule.errno_value;
    if (rule.stored < size) size = rule.stored;
    return 0;
  }
  return 0;
}

Files& real_files() {
  static const std::unique_ptr<Files> files = native_files();
  return *files;
}

namespace {

int negated(const std::error_code& error) {
  return error ? -error.value() : 0;
}

class FilesystemNames final : public FileNames {
 public:
  int status(const std::string& path, FileStatus& out) override {
    std::error_code error;
    const std::filesystem::file_status st = std::filesystem::status(path, error);
    if (error) return negated(error);
    out.is_directory = std::filesystem::is_directory(st);
    out.is_regular = std::filesystem::is_regular_file(st);
    out.permissions = static_cast<unsigned>(st.permissions()) & 07777u;
    return 0;
  }
  int read_link(const std::string& path, std::string& out) override {
    std::error_code error;
    out = std::filesystem::read_symlink(path, error).string();
    return negated(error);
  }
  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    std::error_code error;
    names.clear();
    for (std::filesystem::directory_iterator it(path, error), end; !error && it != end;
         it.increment(error))
      names.push_back(it->path().filename().string());
    return negated(error);
  }
  int current_directory(std::string& out) override {
    std::error_code error;
    out = std::filesystem::current_path(error).string();
    return negated(error);
  }
};

}  // namespace

FileNames& real_names() {
  static FilesystemNames names;
  return names;
}

namespace {

// How the layer makes the temporary file of an output file in the current directory: whether
// it is unnamed (nothing new in the directory while it is written), and how many create steps
// it took.
struct TemporaryFiles {
  bool unnamed = false;
  int creates = 0;
};

TemporaryFiles temporary_files() {
  const std::filesystem::path here = std::filesystem::current_path();
  ScriptedFileSystem fs;
  ResolvedName resolved;
  FileFailure failure;
  if (fs.files().resolve((here / "unnamed-probe").string(), {}, resolved, failure) < 0) return {};
  std::unique_ptr<PendingOutput> output;
  if (fs.files().begin_output(resolved.path, nullptr, output, failure) < 0) return {};
  bool named = false;
  for (const auto& entry : std::filesystem::directory_iterator(here))
    named = named || entry.path().filename().string().rfind(".unnamed-probe.", 0) == 0;
  return {!named, fs.count(FsCall::create_temporary)};  // the output is discarded
}

}  // namespace

bool makes_unnamed_temporaries() {
  return temporary_files().unnamed;
}

int first_named_create() {
  const TemporaryFiles made = temporary_files();
  return made.unnamed || made.creates == 2 ? 2 : 1;
}

void refuse_unnamed_temporaries(ScriptedFileSystem& fs) {
  if (first_named_create() == 2) fs.fail(FsCall::create_temporary, EOPNOTSUPP);
}

}  // namespace tally::testing
