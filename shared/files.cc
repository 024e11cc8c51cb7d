#include "shared/files.h"

#include <cerrno>

namespace tally {

int ScriptedSteps::fault(FileCall call) const {
  std::size_t unused = 0;
  return script == nullptr ? 0 : -script->before(call, unused);
}

int ScriptedSteps::write_fault(std::size_t& size) const {
  return script == nullptr ? 0 : -script->before(FileCall::write, size);
}

std::uint64_t ScriptedSteps::salt() const {
  return script == nullptr ? random_salt() : script->salt();
}

int locate_for(FileNames& names, const std::string& path, LocatedFile& located, LookFor purpose,
               std::string& where) {
  const int r = locate_file(names, path, located, purpose);
  where = located.path.empty() ? path : located.path;
  return r;
}

int open_located_input(FileNames& names, const std::string& path, InputOpening& out,
                       const std::function<int(const std::string& found)>& open) {
  LocatedFile located;
  const int r = locate_for(names, path, located, LookFor::input, out.path);
  if (r < 0) return r;
  if (!located.exists) return -kNoSuchFile;
  // Its directory was found, so a name that still leads nowhere is a missing file.
  const int handle = open(located.path);
  return handle == -ENOENT ? -kNoSuchFile : handle;
}

}  // namespace tally
