#pragma once
/// How a finished temporary file takes its target's place on Windows. An existing target is
/// replaced with ReplaceFileW, which gives the new file the old one's access rights, attributes
/// and creation time, and whose failures leave the two files in different places; a new one is
/// moved there. The steps and what each failure leaves are plain code over the few calls they
/// make, so that every failure can be scripted and tested on every platform.

#include <cstdint>
#include <string>

namespace tally {

/// The Windows calls of putting a file in place, each returning 0 or the Windows error code.
class PlacingCalls {
 public:
  virtual ~PlacingCalls() = default;
  /// ReplaceFileW: `replacement` takes the place of the existing `target`, merged with its
  /// access rights, attributes and creation time; the old file goes to the name `backup`.
  virtual std::uint32_t replace(const std::wstring& target, const std::wstring& replacement,
                                const std::wstring& backup) = 0;
  /// MoveFileExW written through: `from` gets the name `to`, replacing a file there only when
  /// `replace_existing`.
  virtual std::uint32_t move(const std::wstring& from, const std::wstring& to,
                             bool replace_existing) = 0;
  virtual std::uint32_t remove(const std::wstring& name) = 0;
  /// True when `name` is a file that may be written: there, not read-only, no directory.
  virtual bool writable(const std::wstring& name) = 0;
  /// Waits a little before a target another program holds is tried again.
  virtual void wait() = 0;
};

/// How often a file another program holds is tried again before it is reported as held: by the
/// replacement, and by every open of the Windows file system.
inline constexpr int kHeldRetries = 10;

/// Puts the finished file `replacement` in the place of `target`: replaced when
/// `target_exists`, with `backup` as the name the old file passes through (removed after a
/// replacement), else moved there. Returns 0 when the new file is in the target's place, or the
/// negated errno of the failure; then the old file is in the target's place, or, only when a
/// failed replacement had moved it away and it could not be put back, under `backup`: it is
/// never lost. A target another program holds (sharing violation, a lock, or access refused
/// although it may be written) is waited for, kHeldRetries times, then -EBUSY. A target that
/// has gone meanwhile is moved to as a new one. An existing `target` is named as its directory
/// holds it: ReplaceFileW gives the new file the spelling of the name it is handed.
int put_in_place(PlacingCalls& calls, const std::wstring& target, const std::wstring& replacement,
                 const std::wstring& backup, bool target_exists);

}  // namespace tally
