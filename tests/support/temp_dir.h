#pragma once
/// A temporary directory for one test, removed with everything in it at scope exit, and helpers
/// to put bytes into files and read them back.

#include <string>
#include <vector>

namespace tally::testing {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  /// path() + "/" + name
  std::string file(const std::string& name) const;

 private:
  std::string path_;
};

/// Makes the current directory `dir` until scope exit.
class ScopedCurrentDir {
 public:
  explicit ScopedCurrentDir(const std::string& dir);
  ~ScopedCurrentDir();

 private:
  std::string previous_;
};

void write_file(const std::string& path, const std::string& bytes);
/// The whole file; "<missing>" when it cannot be opened.
std::string read_file(const std::string& path);
bool file_exists(const std::string& path);
/// Creates directory `path` (its parent must exist).
void make_directory(const std::string& path);
/// The names in directory `path` (hidden ones included), sorted.
std::vector<std::string> list_names(const std::string& path);
/// The permission bits (0777) of `path`.
unsigned file_mode(const std::string& path);

}  // namespace tally::testing
