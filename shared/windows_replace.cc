#include "shared/windows_replace.h"

#include <cerrno>

#include "shared/windows_errors.h"

namespace tally {
namespace {

namespace we = windows_error;

int failure(std::uint32_t code) {
  return -errno_for_windows_error(code);
}

// Another program has the target open without the sharing a rename needs: it lets go soon, or
// it is reported as holding the file. Access refused to a target that may be written is that too.
bool held(PlacingCalls& calls, std::uint32_t code, const std::wstring& target) {
  switch (code) {
    case we::sharing_violation:
    case we::lock_violation:
    case we::unable_to_remove_replaced:  // the old file could not be moved away: it is open
      return true;
    case we::access_denied:
      return calls.writable(target);
    default:
      return false;
  }
}

int move_in_place(PlacingCalls& calls, const std::wstring& target,
                  const std::wstring& replacement) {
  for (int attempt = 0;; ++attempt) {
    const std::uint32_t code = calls.move(replacement, target, true);
    if (code == 0) return 0;
    if (!held(calls, code, target)) return failure(code);
    if (attempt == kHeldRetries) return -EBUSY;
    calls.wait();
  }
}

}  // namespace

int put_in_place(PlacingCalls& calls, const std::wstring& target, const std::wstring& replacement,
                 const std::wstring& backup, bool target_exists) {
  if (!target_exists) return move_in_place(calls, target, replacement);
  for (int attempt = 0;; ++attempt) {
    const std::uint32_t code = calls.replace(target, replacement, backup);
    switch (code) {
      case 0:
        // The old file is under the backup name now; a backup that cannot be removed (another
        // program still reads it) stays, the replacement is done.
        calls.remove(backup);
        return 0;
      case we::unable_to_move_replacement:
        // With a backup name this leaves both files under their own names.
        return failure(code);
      case we::unable_to_move_replacement_2:
        // The old file is under the backup name and the new one under its own: the old one goes
        // back, or else the new one takes the place; if neither can, the old one stays where
        // it is, under the backup name.
        if (calls.move(backup, target, false) == 0) return failure(code);
        if (calls.move(replacement, target, false) == 0) {
          calls.remove(backup);
          return 0;
        }
        return failure(code);
      case we::file_not_found:
        // The target has gone since it was looked at: the new file is moved there.
        return move_in_place(calls, target, replacement);
      default:
        // Any other failure leaves both files under their own names.
        if (!held(calls, code, target)) return failure(code);
        if (attempt == kHeldRetries) return -EBUSY;
        calls.wait();
    }
  }
}

}  // namespace tally
