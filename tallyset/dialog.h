#pragma once
/// The configuration dialog: two screens of questions, then "tallymon.cfg" is written whole.

#include "shared/console.h"
#include "shared/file_channels.h"
#include "shared/key_sources.h"

namespace tally {

/// Asks the eleven questions on two screens, writes "tallymon.cfg" and returns: the normal end.
/// Nothing is written to the file before the last answer: a break, the end of the input or an
/// error on the way (each thrown) leaves an existing file as it was.
void run_tallyset(Console& console, ChannelTable& files, KeySource& keys);

}  // namespace tally
