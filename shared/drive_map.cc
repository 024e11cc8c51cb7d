/*
 * Turns the drive map's text into an array of roots indexed from 0 for A to 25 for Z, and looks
 * drives up in it. Parsing splits the text into entries, checks each one's form and normalizes its
 * directory before storing it. An empty root marks an unmapped drive; the lookup, the emptiness
 * test and the duplicate check rely on that.
 */
#include "shared/drive_map.h"

#include <algorithm>
#include <vector>

namespace tally {
namespace {

int drive_index(char letter) {
  if (letter >= 'A' && letter <= 'Z') return letter - 'A';
  if (letter >= 'a' && letter <= 'z') return letter - 'a';
  return -1;
}

// Empty parts are kept, so "C=/a;" gives "C=/a" and "". The parts are views into `text` and must
// not outlive it.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = text.find(separator, start);
    parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
    if (end == std::string_view::npos) return parts;
    start = end + 1;
  }
}

// The directory in the form the map keeps: "/" between components, none empty; false when a
// component is "." or "..", which a map has no use for.
bool normalized_root(std::string_view directory, std::string& out) {
  out.clear();
  // Needs the leading "/" the caller has checked. "/srv//bbs/" becomes "/srv/bbs".
  for (std::string_view part : split(directory.substr(1), '/')) {
    if (part.empty()) continue;
    if (part == "." || part == "..") return false;
    out += '/';
    out += part;
  }
  // Only slashes were given; an empty result would read as unmapped.
  if (out.empty()) out = "/";
  return true;
}

std::string quoted(std::string_view text) {
  return "\"" + std::string(text) + "\"";
}

}  // namespace

bool drive_map_is_empty(const DriveMap& map) {
  return std::all_of(map.roots.begin(), map.roots.end(),
                     [](const std::string& root) { return root.empty(); });
}

// The pointer leads into `map` and is valid only while that root stays in place.
const std::string* drive_root(const DriveMap& map, char letter) {
  const int index = drive_index(letter);
  if (index < 0 || map.roots[index].empty()) return nullptr;
  return &map.roots[index];
}

bool parse_drive_map(std::string_view text, DriveMap& out, std::string& problem) {
  // Filled separately, so that a failure leaves `out` unchanged.
  DriveMap map;
  for (std::string_view entry : split(text, ';')) {
    if (entry.empty()) continue;
    const std::string what = std::string(kDriveMapVariable) + ": entry " + quoted(entry);
    const int index = entry.size() >= 2 && entry[1] == '=' ? drive_index(entry[0]) : -1;
    if (index < 0) {
      problem = what + " is not a drive letter, \"=\" and a directory";
      return false;
    }
    const std::string_view directory = entry.substr(2);
    if (directory.empty() || directory.front() != '/') {
      problem = what + " does not name an absolute directory (one starting with \"/\")";
      return false;
    }
    std::string root;
    if (!normalized_root(directory, root)) {
      problem = what + " names a directory with a \".\" or \"..\" component";
      return false;
    }
    // "c=/a;C=/b" fails here: both letters give index 2.
    if (!map.roots[index].empty()) {
      problem = what + " maps drive " + static_cast<char>('A' + index) + ": a second time";
      return false;
    }
    map.roots[index] = std::move(root);
  }
  out = std::move(map);
  return true;
}

}  // namespace tally
