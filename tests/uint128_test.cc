// The two-halves 128-bit number against the compiler's own 128-bit type, where there is one; on
// a platform without it the number formatting tests check it instead.

#include "shared/uint128.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>

namespace tally {
namespace {

#ifdef __SIZEOF_INT128__

using native = unsigned __int128;

native as_native(const uint128_pair& x) {
  return (static_cast<native>(static_cast<std::uint64_t>(x >> 64)) << 64) |
         static_cast<std::uint64_t>(x);
}

uint128_pair as_pair(native x) {
  return {static_cast<std::uint64_t>(x >> 64), static_cast<std::uint64_t>(x)};
}

TEST(Uint128Pair, SameResultsAsTheNativeType) {
  std::mt19937_64 draw(20261223);
  for (int i = 0; i < 20000; ++i) {
    // Operands of every size, from a few bits to all 128.
    const int bits_a = 1 + static_cast<int>(draw() % 128);
    const int bits_b = 1 + static_cast<int>(draw() % 128);
    const native a = ((static_cast<native>(draw()) << 64) | draw()) >> (128 - bits_a);
    const native b = (((static_cast<native>(draw()) << 64) | draw()) >> (128 - bits_b)) | 1;
    const int shift = static_cast<int>(draw() % 128);
    SCOPED_TRACE(i);
    ASSERT_EQ(as_native(as_pair(a) * as_pair(b)), a * b);
    ASSERT_EQ(as_native(as_pair(a) / as_pair(b)), a / b);
    ASSERT_EQ(as_native(as_pair(a) + as_pair(b)), a + b);
    ASSERT_EQ(as_native(as_pair(a) - as_pair(b)), a - b);
    ASSERT_EQ(as_native(as_pair(a) << shift), a << shift);
    ASSERT_EQ(as_native(as_pair(a) >> shift), a >> shift);
    ASSERT_EQ(as_native(as_pair(a) | as_pair(b)), a | b);
    ASSERT_EQ(as_pair(a) < as_pair(b), a < b);
  }
}

#endif

TEST(Uint128Pair, PowersOfFiveAndTheirQuotients) {
  uint128_pair power = 1;
  for (int k = 0; k < 55; ++k) power *= 5;  // 5^55 < 2^128
  uint128_pair back = power;
  for (int k = 0; k < 55; ++k) back = back / 5;
  EXPECT_EQ(back, uint128_pair(1));
  EXPECT_EQ(power, uint128_pair(0xD0CF4B50CFE20765ull, 0xFFF4B4E3F741CF6Dull));  // 5^55
}

}  // namespace
}  // namespace tally
