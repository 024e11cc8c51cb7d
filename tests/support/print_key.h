#pragma once
/// Keys printed by name in test failures ("ctrl_left", "byte 0x41"), not as integers.

#include <ostream>
#include <string>

#include "shared/key_decoder.h"

namespace tally {

/// The key's kind by name, with its value where it carries one.
std::string key_name(const Key& key);

/// Found by GoogleTest for every Key it prints.
void PrintTo(const Key& key, std::ostream* out);

}  // namespace tally
