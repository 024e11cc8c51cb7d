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

SandboxFileSystem::SandboxFileSystem() : real_(native_file_system()) {
  (void)sandbox();
}

bool SandboxFileSystem::inside(const std::string& path) const {
  const std::string normal = fs::path(path).lexically_normal().string();
  const std::string root = sandbox() + "/";
  return normal.size() > root.size() && normal.compare(0, root.size(), root) == 0;
}

int SandboxFileSystem::open_existing(const std::string& path, FileAccess access) {
  if (access != FileAccess::read_only) {
    if (!inside(path)) return -EACCES;
    changed_.insert(path);
  }
  return real_.open_existing(path, access);
}

long SandboxFileSystem::read(int handle, void* data, std::size_t size) {
  return real_.read(handle, data, size);
}

long SandboxFileSystem::read_at(int handle, void* data, std::size_t size, std::int64_t offset) {
  return real_.read_at(handle, data, size, offset);
}

// Only handles this file system let open for writing can be written.
long SandboxFileSystem::write(int handle, const void* data, std::size_t size) {
  return real_.write(handle, data, size);
}

int SandboxFileSystem::set_permissions(int handle, unsigned permissions) {
  return real_.set_permissions(handle, permissions);
}

int SandboxFileSystem::sync(int handle) {
  return real_.sync(handle);
}

int SandboxFileSystem::close(int handle) {
  return real_.close(handle);
}

int SandboxFileSystem::status(const std::string& path, FileStatus& out) {
  return real_.status(path, out);
}

int SandboxFileSystem::read_link(const std::string& path, std::string& out) {
  return real_.read_link(path, out);
}

int SandboxFileSystem::list_directory(const std::string& path, std::vector<std::string>& names) {
  return real_.list_directory(path, names);
}

int SandboxFileSystem::current_directory(std::string& out) {
  return real_.current_directory(out);
}

int SandboxFileSystem::find_output_target(const std::string& path, OutputTarget& out) {
  if (!inside(path)) return -EACCES;
  changed_.insert(path);
  return real_.find_output_target(path, out);
}

int SandboxFileSystem::create_temporary(int directory, const std::string& name) {
  return real_.create_temporary(directory, name);
}

int SandboxFileSystem::set_owner(int handle, unsigned owner, unsigned group) {
  return real_.set_owner(handle, owner, group);
}

int SandboxFileSystem::link_temporary(int handle, int directory, const std::string& name) {
  return real_.link_temporary(handle, directory, name);
}

int SandboxFileSystem::rename_in(int directory, const std::string& from, const std::string& to) {
  return real_.rename_in(directory, from, to);
}

int SandboxFileSystem::remove_in(int directory, const std::string& name) {
  return real_.remove_in(directory, name);
}

int SandboxFileSystem::sync_directory(int directory) {
  return real_.sync_directory(directory);
}

int SandboxFileSystem::list_in(int directory, std::vector<std::string>& names) {
  return real_.list_in(directory, names);
}

unsigned SandboxFileSystem::new_file_permissions() {
  return real_.new_file_permissions();
}

int SandboxFileSystem::process_id() {
  return real_.process_id();
}

bool SandboxFileSystem::process_gone(int pid) {
  return real_.process_gone(pid);
}

}  // namespace tally::fuzzing
