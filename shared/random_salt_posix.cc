#include <sys/random.h>

#include <cstdint>
#include <random>

#include "shared/file_channels.h"
#include "shared/interrupted_calls.h"

namespace tally {

// Eight bytes straight from the kernel's random source: one call, where a random_device costs
// tens of microseconds at its first use. Should the call fail (a kernel without it), a generator
// seeded once by the random_device takes over.
std::uint64_t random_salt() {
  std::uint64_t salt = 0;
  const long got = retry_interrupted([&] { return getrandom(&salt, sizeof salt, GRND_NONBLOCK); });
  if (got == static_cast<long>(sizeof salt)) return salt;
  static std::mt19937_64 salts{std::random_device{}()};
  return salts();
}

}  // namespace tally
