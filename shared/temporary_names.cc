#include "shared/temporary_names.h"

#include <cstdio>
#include <string_view>

namespace tally {

std::string temporary_entry(const std::string& entry, int pid, std::uint64_t salt) {
  char suffix[48];
  std::snprintf(suffix, sizeof suffix, ".%d.%012llx.tmp", pid,
                static_cast<unsigned long long>(salt & 0xFFFFFFFFFFFFull));
  return "." + entry.substr(0, 64) + suffix;
}

int temporary_owner(const std::string& name, const std::string& entry) {
  const std::string prefix = "." + entry.substr(0, 64) + ".";
  constexpr std::size_t kRandomPart = 12;
  constexpr std::string_view kTail = ".tmp";
  if (name.size() < prefix.size() + 1 + 1 + kRandomPart + kTail.size()) return -1;
  if (name.compare(0, prefix.size(), prefix) != 0) return -1;
  if (name.compare(name.size() - kTail.size(), kTail.size(), kTail) != 0) return -1;
  const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - kTail.size());
  const std::size_t dot = middle.find('.');
  if (dot == 0 || dot == std::string::npos || dot > 9 || middle.size() - dot - 1 != kRandomPart)
    return -1;
  int pid = 0;
  for (std::size_t i = 0; i < dot; ++i) {
    if (middle[i] < '0' || middle[i] > '9') return -1;
    pid = pid * 10 + (middle[i] - '0');
  }
  for (std::size_t i = dot + 1; i < middle.size(); ++i) {
    const char c = middle[i];
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return -1;
  }
  return pid;
}

}  // namespace tally
