#pragma once
/// What tallymon says about itself on its command line.

#include "shared/command_line.h"

namespace tally {

/// The name and the --help text of tallymon.
extern const ProgramUsage kTallymonUsage;

}  // namespace tally
