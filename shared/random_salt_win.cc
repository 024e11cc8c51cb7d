#include <cstdint>
#include <random>

#include "shared/file_channels.h"

namespace tally {

// A generator seeded once per process by the system's random source.
std::uint64_t random_salt() {
  static std::mt19937_64 salts{std::random_device{}()};
  return salts();
}

}  // namespace tally
