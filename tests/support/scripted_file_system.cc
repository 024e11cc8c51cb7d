#include "support/scripted_file_system.h"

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

const ScriptedFileSystem::Rule* ScriptedFileSystem::next(FsCall call) {
  calls_.push_back(call);
  const int number = ++counts_[static_cast<std::size_t>(call)];
  for (const Rule& rule : rules_) {
    if (rule.call == call && number >= rule.first && number <= rule.last) return &rule;
  }
  return nullptr;
}

int ScriptedFileSystem::open_existing(const std::string& path, FileAccess access) {
  if (const Rule* rule = next(FsCall::open_existing)) return -rule->errno_value;
  return real_.reading->open_existing(path, access);
}

int ScriptedFileSystem::open_input(const std::string& path, InputOpening& out) {
  if (const Rule* rule = next(FsCall::open_existing)) return -rule->errno_value;
  return real_.reading->open_input(path, out);
}

long ScriptedFileSystem::read(int handle, void* data, std::size_t size) {
  if (const Rule* rule = next(FsCall::read)) return -rule->errno_value;
  return real_.reading->read(handle, data, size);
}

long ScriptedFileSystem::read_at(int handle, void* data, std::size_t size, std::int64_t offset) {
  if (const Rule* rule = next(FsCall::read_at)) return -rule->errno_value;
  return real_.reading->read_at(handle, data, size, offset);
}

long ScriptedFileSystem::write(int handle, const void* data, std::size_t size) {
  write_sizes_.push_back(size);
  if (const Rule* rule = next(FsCall::write)) {
    if (rule->errno_value != 0) return -rule->errno_value;
    const std::size_t part = rule->stored < size ? rule->stored : size;
    const long stored = real_.writing->write(handle, data, part);
    return stored;
  }
  return real_.writing->write(handle, data, size);
}

int ScriptedFileSystem::set_permissions(int handle, unsigned permissions) {
  if (const Rule* rule = next(FsCall::set_permissions)) return -rule->errno_value;
  return real_.keeping->set_permissions(handle, permissions);
}

int ScriptedFileSystem::sync(int handle) {
  if (const Rule* rule = next(FsCall::sync)) return -rule->errno_value;
  return real_.writing->sync(handle);
}

int ScriptedFileSystem::close(int handle) {
  if (const Rule* rule = next(FsCall::close)) {
    real_.writing->close(handle);
    return -rule->errno_value;
  }
  return real_.writing->close(handle);
}

int ScriptedFileSystem::status(const std::string& path, FileStatus& out) {
  if (const Rule* rule = next(FsCall::status)) return -rule->errno_value;
  return real_.names->status(path, out);
}

int ScriptedFileSystem::read_link(const std::string& path, std::string& out) {
  if (const Rule* rule = next(FsCall::read_link)) return -rule->errno_value;
  return real_.names->read_link(path, out);
}

int ScriptedFileSystem::list_directory(const std::string& path, std::vector<std::string>& names) {
  if (const Rule* rule = next(FsCall::list_directory)) return -rule->errno_value;
  return real_.names->list_directory(path, names);
}

int ScriptedFileSystem::current_directory(std::string& out) {
  if (const Rule* rule = next(FsCall::current_directory)) return -rule->errno_value;
  return real_.names->current_directory(out);
}

int ScriptedFileSystem::find_output_target(const std::string& path, OutputTarget& out) {
  if (const Rule* rule = next(FsCall::find_output_target)) return -rule->errno_value;
  return real_.targets->find_output_target(path, out);
}

int ScriptedFileSystem::create_temporary(int directory, const std::string& name) {
  if (const Rule* rule = next(FsCall::create_temporary)) return -rule->errno_value;
  return real_.creation->create_temporary(directory, name);
}

int ScriptedFileSystem::set_owner(int handle, unsigned owner, unsigned group) {
  if (const Rule* rule = next(FsCall::set_owner)) return -rule->errno_value;
  return real_.keeping->set_owner(handle, owner, group);
}

int ScriptedFileSystem::link_temporary(int handle, int directory, const std::string& name) {
  if (const Rule* rule = next(FsCall::link_temporary)) return -rule->errno_value;
  return real_.entries->link_temporary(handle, directory, name);
}

int ScriptedFileSystem::rename_in(int directory, const std::string& from, const std::string& to) {
  if (const Rule* rule = next(FsCall::rename_in)) return -rule->errno_value;
  return real_.entries->rename_in(directory, from, to);
}

int ScriptedFileSystem::remove_in(int directory, const std::string& name) {
  if (const Rule* rule = next(FsCall::remove_in)) return -rule->errno_value;
  return real_.entries->remove_in(directory, name);
}

int ScriptedFileSystem::sync_directory(int directory) {
  if (const Rule* rule = next(FsCall::sync_directory)) return -rule->errno_value;
  return real_.entries->sync_directory(directory);
}

int ScriptedFileSystem::list_in(int directory, std::vector<std::string>& names) {
  if (const Rule* rule = next(FsCall::list_in)) return -rule->errno_value;
  return real_.stale->list_in(directory, names);
}

int ScriptedFileSystem::find_output_target_in(int directory, const std::string& path,
                                              OutputTarget& out) {
  if (const Rule* rule = next(FsCall::find_output_target_in)) {
    real_.writing->close(directory);  // the call takes the handle, whatever its result
    return -rule->errno_value;
  }
  return real_.targets->find_output_target_in(directory, path, out);
}

int ScriptedFileSystem::may_create_in(int directory) {
  if (const Rule* rule = next(FsCall::may_create_in)) return -rule->errno_value;
  return real_.creation->may_create_in(directory);
}

int ScriptedFileSystem::set_attributes(int handle, const std::vector<FileAttribute>& attributes) {
  if (const Rule* rule = next(FsCall::set_attributes)) return -rule->errno_value;
  return real_.keeping->set_attributes(handle, attributes);
}

int ScriptedFileSystem::remove_if_abandoned(int directory, const std::string& name) {
  if (const Rule* rule = next(FsCall::remove_if_abandoned)) return -rule->errno_value;
  return real_.stale->remove_if_abandoned(directory, name);
}

bool makes_unnamed_temporaries() {
  const FileSystem fs = native_file_system();
  std::string directory;
  if (fs.names->current_directory(directory) < 0) return false;
  OutputTarget target;
  if (fs.targets->find_output_target(directory + "/unnamed-probe", target) < 0) return false;
  const int handle = fs.creation->create_temporary(target.directory, "");
  if (handle >= 0) fs.writing->close(handle);
  fs.writing->close(target.directory);
  return handle >= 0;
}

}  // namespace tally::testing
