/*
 * Gives a test its own directory and simple file helpers. The two classes tie a directory's life
 * and the current directory to a scope; their destructors ignore errors, while setup failures
 * throw and so stop the test early.
 */
#include "support/temp_dir.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <stdexcept>

namespace tally::testing {

TempDir::TempDir() {
  // A new directory under a random name; one that exists already is never taken over.
  static std::mt19937_64 names{std::random_device{}()};
  const std::filesystem::path base = std::filesystem::temp_directory_path();
  for (int attempt = 0; attempt < 100; ++attempt) {
    char name[32];
    // The mask keeps 48 bits, which is 12 hex digits, so the name takes 23 characters and fits the
    // buffer.
    std::snprintf(name, sizeof name, "tally-test-%012llx",
                  static_cast<unsigned long long>(names() & 0xFFFFFFFFFFFFull));
    std::error_code error;
    // Returns false both for a directory that exists and for an error; either way another name is
    // tried, up to 100 times.
    if (std::filesystem::create_directory(base / name, error)) {
      path_ = (base / name).string();
      return;
    }
  }
  throw std::runtime_error("cannot create a temporary directory");
}

TempDir::~TempDir() {
  std::error_code ignored;
  // A test may have taken its own rights to the directory away; without them remove_all could not
  // list or delete the entries.
  std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::add, ignored);
  std::filesystem::remove_all(path_, ignored);
}

std::string TempDir::file(const std::string& name) const {
  return path_ + "/" + name;
}

// The old directory is saved before the change. If `dir` cannot be entered, the constructor throws
// and the current directory stays as it was.
ScopedCurrentDir::ScopedCurrentDir(const std::string& dir)
    : previous_(std::filesystem::current_path().string()) {
  std::filesystem::current_path(dir);
}

ScopedCurrentDir::~ScopedCurrentDir() {
  std::error_code ignored;
  std::filesystem::current_path(previous_, ignored);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) throw std::runtime_error("cannot write " + path);
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return "<missing>";
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool file_exists(const std::string& path) {
  return std::filesystem::exists(path);
}

void make_directory(const std::string& path) {
  // An existing directory also gives false, so it throws too.
  if (!std::filesystem::create_directory(path)) throw std::runtime_error("cannot create " + path);
}

std::vector<std::string> list_names(const std::string& path) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path))
    names.push_back(entry.path().filename().string());
  // The iterator's order is unspecified; sorting lets tests compare whole lists.
  std::sort(names.begin(), names.end());
  return names;
}

unsigned file_mode(const std::string& path) {
  // Follows symbolic links, so a link reports its target's bits; the mask drops set-user-ID,
  // set-group-ID and sticky.
  return static_cast<unsigned>(std::filesystem::status(path).permissions()) & 0777u;
}

}  // namespace tally::testing
