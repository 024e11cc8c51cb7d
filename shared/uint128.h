#pragma once
/// An unsigned 128-bit whole number for the exact arithmetic of number formatting: the
/// compiler's own type where it has one, otherwise two 64-bit halves with the few operations
/// the formatting uses (multiplication, shifts, or, division, comparison, conversion).

#include <cstdint>

namespace tally {

/// Two 64-bit halves; what uint128 is where the compiler has no 128-bit type.
class uint128_pair {
 public:
  constexpr uint128_pair() = default;
  constexpr uint128_pair(std::uint64_t low) : high_(0), low_(low) {}  // NOLINT: as the native type
  constexpr uint128_pair(std::uint64_t high, std::uint64_t low) : high_(high), low_(low) {}

  constexpr explicit operator std::uint64_t() const { return low_; }
  constexpr explicit operator std::uint32_t() const { return static_cast<std::uint32_t>(low_); }

  friend constexpr bool operator==(const uint128_pair&, const uint128_pair&) = default;
  friend constexpr bool operator<(const uint128_pair& a, const uint128_pair& b) {
    return a.high_ != b.high_ ? a.high_ < b.high_ : a.low_ < b.low_;
  }
  friend constexpr bool operator>=(const uint128_pair& a, const uint128_pair& b) {
    return !(a < b);
  }

  friend constexpr uint128_pair operator|(const uint128_pair& a, const uint128_pair& b) {
    return {a.high_ | b.high_, a.low_ | b.low_};
  }
  friend constexpr uint128_pair operator+(const uint128_pair& a, const uint128_pair& b) {
    const std::uint64_t low = a.low_ + b.low_;
    return {a.high_ + b.high_ + (low < a.low_ ? 1u : 0u), low};
  }
  friend constexpr uint128_pair operator-(const uint128_pair& a, const uint128_pair& b) {
    return {a.high_ - b.high_ - (a.low_ < b.low_ ? 1u : 0u), a.low_ - b.low_};
  }
  friend constexpr uint128_pair operator<<(const uint128_pair& a, int n) {
    if (n == 0) return a;
    if (n >= 128) return {};
    if (n >= 64) return {a.low_ << (n - 64), 0};
    return {(a.high_ << n) | (a.low_ >> (64 - n)), a.low_ << n};
  }
  friend constexpr uint128_pair operator>>(const uint128_pair& a, int n) {
    if (n == 0) return a;
    if (n >= 128) return {};
    if (n >= 64) return {0, a.high_ >> (n - 64)};
    return {a.high_ >> n, (a.low_ >> n) | (a.high_ << (64 - n))};
  }
  /// The product modulo 2^128, as for the native type.
  friend constexpr uint128_pair operator*(const uint128_pair& a, const uint128_pair& b) {
    const uint128_pair low = wide_product(a.low_, b.low_);
    return {low.high_ + a.high_ * b.low_ + a.low_ * b.high_, low.low_};
  }
  friend constexpr uint128_pair operator/(const uint128_pair& a, const uint128_pair& b) {
    // Long division, one bit at a time.
    uint128_pair quotient;
    uint128_pair remainder;
    for (int bit = 127; bit >= 0; --bit) {
      remainder = remainder << 1 | ((a >> bit).low_ & 1u);
      if (remainder >= b) {
        remainder = remainder - b;
        quotient = quotient | (uint128_pair(1) << bit);
      }
    }
    return quotient;
  }
  constexpr uint128_pair& operator*=(const uint128_pair& b) { return *this = *this * b; }

 private:
  // The full product of two 64-bit numbers, from 32-bit halves.
  static constexpr uint128_pair wide_product(std::uint64_t a, std::uint64_t b) {
    const std::uint64_t a0 = a & 0xFFFFFFFFu, a1 = a >> 32;
    const std::uint64_t b0 = b & 0xFFFFFFFFu, b1 = b >> 32;
    const std::uint64_t p00 = a0 * b0, p01 = a0 * b1, p10 = a1 * b0, p11 = a1 * b1;
    const std::uint64_t middle = (p00 >> 32) + (p01 & 0xFFFFFFFFu) + (p10 & 0xFFFFFFFFu);
    return {p11 + (p01 >> 32) + (p10 >> 32) + (middle >> 32), (middle << 32) | (p00 & 0xFFFFFFFFu)};
  }

  std::uint64_t high_ = 0;
  std::uint64_t low_ = 0;
};

#ifdef __SIZEOF_INT128__
using uint128 = unsigned __int128;
#else
using uint128 = uint128_pair;
#endif

}  // namespace tally
