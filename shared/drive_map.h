#pragma once
/// The drive map: which host directory stands for each DOS drive letter, for boards whose DOS
/// software runs under an emulator with its drives kept in host directories. It is read from the
/// environment variable TALLY_DRIVES, entries "letter=directory" separated by ";", for instance
/// "C=/home/sysop/dosbox/c;D=/srv/bbs-d".

#include <array>
#include <string>
#include <string_view>

namespace tally {

/// The name of the environment variable that holds the map.
inline constexpr const char* kDriveMapVariable = "TALLY_DRIVES";

/// The host directory of each drive, A: to Z:; an empty root leaves the drive unmapped. Each
/// root is absolute, without a trailing "/" (the root directory itself is "/"), and without
/// empty, "." or ".." components.
struct DriveMap {
  std::array<std::string, 26> roots;
};

/// True when no drive is mapped: drive letters are not names at all then.
bool drive_map_is_empty(const DriveMap& map);

/// The root of `letter` (either case); nullptr when the letter is not a mapped drive.
const std::string* drive_root(const DriveMap& map, char letter);

/// Reads the variable's value into `out`. An empty value, or one of empty entries only, maps no
/// drive. Each entry is one ASCII letter (either case), "=", and an absolute directory; a
/// letter may appear once. Returns false with `problem` saying what is wrong when the value is
/// not of that form.
bool parse_drive_map(std::string_view text, DriveMap& out, std::string& problem);

}  // namespace tally
