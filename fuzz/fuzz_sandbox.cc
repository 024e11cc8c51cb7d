#include "fuzz/fuzz_sandbox.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>

namespace tally::fuzzing {
namespace fs = std::filesystem;

void finding(const std::string& what) {
  std::fprintf(stderr, "FINDING: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

bool is_table_error(int number) {
  static constexpr int kTable[] = {6, 7, 25, 53, 57, 61, 62, 64, 67, 68, 70, 71, 72, 75, 76};
  return std::find(std::begin(kTable), std::end(kTable), number) != std::end(kTable);
}

const std::string& sandbox() {
  static const std::string path = [] {
    std::error_code ec;
    fs::path base = "/dev/shm";
    if (!fs::is_directory(base, ec)) base = fs::temp_directory_path();
    std::random_device seed;
    for (int attempt = 0; attempt < 100; ++attempt) {
      const fs::path dir = base / ("tally-fuzz-" + std::to_string(seed()));
      if (fs::create_directory(dir, ec)) {
        fs::current_path(dir);
        // The sandbox goes with the process, whichever way the fuzzer ends it.
        static const std::string made = dir.string();
        std::atexit([] {
          std::error_code ignored;
          fs::remove_all(made, ignored);
        });
        return dir.string();
      }
    }
    finding("cannot make a sandbox directory");
  }();
  return path;
}

void clear_sandbox() {
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(sandbox(), ec)) {
    fs::remove_all(entry.path(), ec);
  }
}

void put_file(const std::string& name, const std::string& bytes) {
  std::ofstream out(fs::path(sandbox()) / name, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!out) finding("cannot write the sandbox file " + name);
}

bool get_file(const std::string& name, std::string& bytes) {
  std::ifstream in(fs::path(sandbox()) / name, std::ios::binary);
  if (!in) return false;
  bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

std::vector<std::string> sandbox_names() {
  std::vector<std::string> names;
  std::error_code ec;
  for (const fs::directory_entry& entry : fs::directory_iterator(sandbox(), ec)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

namespace {

bool inside_sandbox(const std::string& path) {
  const std::string normal = fs::path(path).lexically_normal().string();
  const std::string root = sandbox() + "/";
  return normal.size() > root.size() && normal.compare(0, root.size(), root) == 0;
}

}  // namespace

SandboxFileSystem::SandboxFileSystem() : Files(false), real_(native_files()) {
  (void)sandbox();
}

int SandboxFileSystem::begin_output(const std::string& path, std::unique_ptr<PendingOutput> beside,
                                    std::unique_ptr<PendingOutput>& out, FileFailure& failure) {
  if (!inside_sandbox(path)) {
    failure.path = path;
    return -EACCES;
  }
  changed_.insert(path);
  return real_->begin_output(path, std::move(beside), out, failure);
}

}  // namespace tally::fuzzing
