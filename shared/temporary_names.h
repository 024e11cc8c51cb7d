#pragma once
/// The names of the temporary files that replace output files, which both native file layers
/// give and recognise: "." and the target's name (cut to 64 bytes, so that a long name cannot
/// make it too long), the process id, a random part and ".tmp".

#include <cerrno>
#include <cstdint>
#include <string>

namespace tally {

/// The temporary file's name for the target entry `entry` made by process `pid`; the low 48
/// bits of `salt` are its random part. The exclusive create proves no other file has it.
std::string temporary_entry(const std::string& entry, int pid, std::uint64_t salt);

/// The process id in `name` when it is a temporary file of `entry` (as temporary_entry makes
/// them), else -1.
int temporary_owner(const std::string& name, const std::string& entry);

/// A failure that the target's directory gives when a file may not be made or renamed in it:
/// such a failure names the directory.
inline bool refused_by_directory(int negative_errno) {
  return negative_errno == -EACCES || negative_errno == -EPERM || negative_errno == -EROFS;
}

}  // namespace tally
