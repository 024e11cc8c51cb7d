// File names on arbitrary text: a name either resolves to a full path of at most 129
// characters, absolute, without "." or ".." components and without a refused byte, whose key is
// the path upper-cased and which resolves to itself again; or it is refused with "Bad file
// name". Device names are told apart without a failure.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/fuzz_sandbox.h"
#include "shared/file_names.h"
#include "shared/runtime_errors.h"

namespace {

using tally::fuzzing::finding;

bool refused(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte < 0x20 || byte >= 0x7F ||
         std::string_view("\"+,:;<=>[]|*?").find(c) != std::string_view::npos;
}

void check_path(const tally::ResolvedName& resolved) {
  const std::string& path = resolved.path;
  if (path.empty() || path.front() != '/') finding("a full path that is not absolute");
  if (path.size() > tally::kMaxFullPath) finding("a full path longer than 129 characters");
  std::string key = path;
  for (char& c : key) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  if (resolved.key != key) finding("the key is not the path upper-cased");
  std::size_t start = 1;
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
    return 0;
  }
  check_path(resolved);
  try {
    const tally::ResolvedName again = tally::resolve_file_name(resolved.path, "/elsewhere");
    if (again.path != resolved.path) finding("a full path does not resolve to itself");
  } catch (const tally::RuntimeError&) {
    finding("a full path is refused when resolved again");
  }
  return 0;
}
