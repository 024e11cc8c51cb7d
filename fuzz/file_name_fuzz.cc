// File names on arbitrary text: a name either resolves to a full path of at most 129
// characters, absolute, without "." or ".." components and without a refused byte, whose key is
// the path upper-cased and which resolves to itself again; or it is refused with "Bad file
// name". Device names are told apart without a failure. With a drive map, a name on the mapped
// drive resolves inside the drive's directory (its DOS form at most 129 characters), one on
// another drive is "Device unavailable", and every other name resolves as without a map.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_sandbox.h"
#include "shared/drive_map.h"
#include "shared/file_names.h"
#include "shared/runtime_errors.h"

namespace {

using tally::fuzzing::finding;

bool refused(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte >= 0x7F ||
         std::string_view("\"+,:;<=>[]|*?").find(c) != std::string_view::npos;
}

std::string upper_cased(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

// The components of `path` from `start` on: none "." or "..", none with a refused byte.
void check_components(const std::string& path, std::size_t start) {
  while (start <= path.size()) {
    const std::size_t end = std::min(path.find_first_of("/\\", start), path.size());
    const std::string_view component = std::string_view(path).substr(start, end - start);
    if (component == "." || component == "..") finding("a full path with . or ..");
    for (char c : component) {
      if (refused(c)) finding("a full path with a refused byte");
    }
    start = end + 1;
  }
}

void check_path(const tally::ResolvedName& resolved) {
  const std::string& path = resolved.path;
  if (path.empty() || path.front() != '/') finding("a full path that is not absolute");
  if (path.size() > tally::kMaxFullPath) finding("a full path longer than 129 characters");
  if (resolved.key != upper_cased(path)) finding("the key is not the path upper-cased");
  check_components(path, 1);
}

constexpr std::string_view kDriveRoot = "/home/sysop/dosbox/c";

const tally::DriveMap& drive_map() {
  static const tally::DriveMap map = [] {
    tally::DriveMap m;
    m.roots['C' - 'A'] = std::string(kDriveRoot);
    return m;
  }();
  return map;
}

// The name resolved again with a map of drive C:. `error_without_map` and `without_map` are what
// it gave without one.
void check_with_map(std::string_view name, int error_without_map,
                    const tally::ResolvedName& without_map) {
  const char letter =
      name.size() >= 2 && name[1] == ':' ? upper_cased(std::string(1, name[0]))[0] : '\0';
  const bool on_drive = letter >= 'A' && letter <= 'Z';
  tally::ResolvedName resolved;
  int error = 0;
  try {
    resolved = tally::resolve_file_name(name, "/home/sysop/bbs", drive_map());
  } catch (const tally::RuntimeError& failure) {
    error = failure.number();
  }
  if (!on_drive) {
    if (error != error_without_map || (error == 0 && resolved.path != without_map.path))
      finding("a name without a drive resolves differently with a map");
    return;
  }
  if (error == tally::error::device_unavailable) {
    if (letter == 'C') finding("the mapped drive is unavailable");
    return;
  }
  if (error != 0) {
    if (error != tally::error::bad_file_name)
      finding("resolving a drive name raised error " + std::to_string(error));
    return;
  }
  if (letter != 'C') finding("an unmapped drive resolves");
  const std::string& path = resolved.path;
  if (path.compare(0, kDriveRoot.size(), kDriveRoot) != 0 ||
      (path.size() > kDriveRoot.size() && path[kDriveRoot.size()] != '/')) {
    finding("a drive name resolves outside the drive's directory");
    return;
  }
  // "C:\" and the path below the root.
  const std::size_t below =
      path.size() > kDriveRoot.size() ? path.size() - kDriveRoot.size() - 1 : 0;
  if (3 + below > tally::kMaxFullPath) finding("a drive name longer than 129 characters on DOS");
  if (resolved.key != upper_cased(path)) finding("the key is not the path upper-cased");
  check_components(path, kDriveRoot.size() + 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view name(reinterpret_cast<const char*>(data), size);
  (void)tally::is_device_name(name);
  if (name.empty()) return 0;  // the opening refuses an empty name before resolving it
  tally::ResolvedName resolved;
  try {
    resolved = tally::resolve_file_name(name, "/home/sysop/bbs");
  } catch (const tally::RuntimeError& failure) {
    if (failure.number() != tally::error::bad_file_name) {
      finding("resolving a name raised error " + std::to_string(failure.number()));
    }
    check_with_map(name, failure.number(), resolved);
    return 0;
  }
  check_with_map(name, 0, resolved);
  check_path(resolved);
  try {
    const tally::ResolvedName again = tally::resolve_file_name(resolved.path, "/elsewhere");
    if (again.path != resolved.path) finding("a full path does not resolve to itself");
  } catch (const tally::RuntimeError&) {
    finding("a full path is refused when resolved again");
  }
  return 0;
}
