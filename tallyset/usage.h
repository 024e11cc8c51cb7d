#pragma once
/// What tallyset says about itself on its command line.

#include "shared/command_line.h"

namespace tally {

/// The name and the --help text of tallyset.
extern const ProgramUsage kTallysetUsage;

}  // namespace tally
