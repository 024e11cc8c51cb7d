#pragma once
/// The run-time errors of the file layer for the failures the file system reports, from the
/// errno of a failed call and what the channel was doing. The rule: a directory missing on the
/// way is 76 while opening; access refused (a read-only file, a directory of that name, a loop of
/// symbolic links) is 75; a file another program holds, or a write-protected medium, is 70; no
/// room is 61 while writing and 67 while making an output file; a hardware failure is 57 (25
/// while writing); no medium 71, a medium of the wrong kind 72, no such device 68, no memory 7.
/// Any other failure is 53 while opening for input, 67 while opening for output and 75
/// otherwise; while opening for input, no room, too many open files and a name already taken
/// are 53 as well. kErrnoTable (file_errors.cc) holds each errno's row.

#include "shared/channel_mode.h"

namespace tally {

/// Maps the errno of a failed file-system call (positive, e.g. ENOENT) in `step` of a channel of
/// `mode` to its run-time error number. While opening, the mode decides; reading and writing
/// have one column each, whatever the mode.
int error_for_errno(int errno_value, ChannelMode mode, FileStep step);

}  // namespace tally
