/*
 * Each override makes one call on the wrapped file system with its own arguments and returns that
 * call's result unchanged. The only state is the reference to the wrapped object, so handles,
 * error results and filled-in out parameters are the wrapped object's own. Calls that the wrapped
 * object makes on itself do not come back through a derived class's overrides.
 */
#pragma once
/// A file system that passes every call to another one. A wrapper that changes a few calls (a
/// test's scripted faults, the fuzz sandbox) derives from it and overrides only those.

#include "shared/file_system.h"

namespace tally {

class ForwardingFileSystem : public FileSystem {
 public:
  // Keeps a reference, not a copy: `inner` must outlive this object.
  explicit ForwardingFileSystem(FileSystem& inner) : inner_(inner) {}

  // The handle comes back untranslated. A derived class that returns handles of its own here must
  // also override the calls that take one, or they reach the wrapped file system with a number it
  // did not give out.
  int open_existing(const std::string& path, FileAccess access) override {
    return inner_.open_existing(path, access);
  }
  long read(int handle, void* data, std::size_t size) override {
    return inner_.read(handle, data, size);
  }
  long read_at(int handle, void* data, std::size_t size, std::int64_t offset) override {
    return inner_.read_at(handle, data, size, offset);
  }
  long write(int handle, const void* data, std::size_t size) override {
    return inner_.write(handle, data, size);
  }
  int set_permissions(int handle, unsigned permissions) override {
    return inner_.set_permissions(handle, permissions);
  }
  int sync(int handle) override { return inner_.sync(handle); }
  int close(int handle) override { return inner_.close(handle); }
  // `out` is filled by the wrapped call alone; an override that returns without forwarding must
  // set it itself where callers expect it.
  int status(const std::string& path, FileStatus& out) override { return inner_.status(path, out); }
  int read_link(const std::string& path, std::string& out) override {
    return inner_.read_link(path, out);
  }
  int list_directory(const std::string& path, std::vector<std::string>& names) override {
    return inner_.list_directory(path, names);
  }
  int current_directory(std::string& out) override { return inner_.current_directory(out); }
  bool has_drive_letters() override { return inner_.has_drive_letters(); }
  bool drive_exists(char drive) override { return inner_.drive_exists(drive); }
  int drive_directory(char drive, std::string& out) override {
    return inner_.drive_directory(drive, out);
  }
  int find_output_target(const std::string& path, OutputTarget& out) override {
    return inner_.find_output_target(path, out);
  }
  int find_output_target_in(int directory, const std::string& path, OutputTarget& out) override {
    return inner_.find_output_target_in(directory, path, out);
  }
  int create_temporary(int directory, const std::string& name) override {
    return inner_.create_temporary(directory, name);
  }
  int set_owner(int handle, unsigned owner, unsigned group) override {
    return inner_.set_owner(handle, owner, group);
  }
  // Both numbers are plain ints, so swapping `handle` and `directory` would still compile.
  int link_temporary(int handle, int directory, const std::string& name) override {
    return inner_.link_temporary(handle, directory, name);
  }
  // The order matters here too: `from` and `to` have the same type.
  int rename_in(int directory, const std::string& from, const std::string& to) override {
    return inner_.rename_in(directory, from, to);
  }
  int remove_in(int directory, const std::string& name) override {
    return inner_.remove_in(directory, name);
  }
  int sync_directory(int directory) override { return inner_.sync_directory(directory); }
  int may_create_in(int directory) override { return inner_.may_create_in(directory); }
  int list_in(int directory, std::vector<std::string>& names) override {
    return inner_.list_in(directory, names);
  }
  int set_attributes(int handle, const std::vector<FileAttribute>& attributes) override {
    return inner_.set_attributes(handle, attributes);
  }
  int remove_if_abandoned(int directory, const std::string& name) override {
    return inner_.remove_if_abandoned(directory, name);
  }
  unsigned new_file_permissions() override { return inner_.new_file_permissions(); }
  int process_id() override { return inner_.process_id(); }
  bool process_gone(int pid) override { return inner_.process_gone(pid); }

 protected:
  // Lets an override reach the wrapped object. Calling its own method unqualified instead would
  // dispatch back to the override and recurse.
  FileSystem& inner() { return inner_; }

 private:
  // A reference cannot be reseated, so the target is fixed for life and copies share it.
  FileSystem& inner_;
};

}  // namespace tally
