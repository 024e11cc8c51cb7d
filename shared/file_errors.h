#pragma once
/// The run-time errors of the file layer for the failures the file system reports: one table
/// (kErrnoTable in file_errors.cc) from the errno of a failed call and the step of the channel
/// to the error number.

#include "shared/file_channels.h"

namespace tally {

/// What a channel was doing when the file system failed.
enum class FileStep {
  opening,  // finding, opening or creating the file
  reading,  // a read of bytes or of a record
  writing,  // a write, the sync, close or rename that commits written bytes
};

/// Maps the errno of a failed file-system call (positive, e.g. ENOENT) in `step` of a channel of
/// `mode` to its run-time error number. While opening, the mode decides; reading and writing
/// have one column each, whatever the mode.
int error_for_errno(int errno_value, ChannelMode mode, FileStep step);

}  // namespace tally
