#pragma once
/// Where the programs' keys come from: the console's keyboard when standard input is one, else
/// the bytes of standard input, each one key. The platform's own sources sit behind this.

#include <memory>

#include "shared/keyboard.h"

namespace tally {

/// The key source of this process's standard input: the keyboard of the terminal or console
/// (already set up for single keys) when `stdin_is_terminal`, otherwise its bytes as they stand.
std::unique_ptr<KeySource> native_key_source(bool stdin_is_terminal);

}  // namespace tally
