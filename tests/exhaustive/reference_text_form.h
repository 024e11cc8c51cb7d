#pragma once
/// A second, independent way to the text form of a 32-bit value, for checking format_number: the
/// exact decimal expansion of the value as a long decimal number, rounded to 7 digits on its
/// decimal digits as characters. Slow and plain on purpose; it shares nothing with the library.

#include <bit>
#include <cstdint>
#include <string>
#include <vector>

namespace tally::reference {

/// A whole number in base 10^9, least significant limb first.
struct LongDecimal {
  std::vector<std::uint32_t> limbs;
};

inline constexpr std::uint32_t kLimbBase = 1'000'000'000;

/// `number` * `factor` for a factor below 2^32.
inline LongDecimal multiplied(const LongDecimal& number, std::uint32_t factor) {
  LongDecimal product;
  std::uint64_t carry = 0;
  for (std::uint32_t limb : number.limbs) {
    const std::uint64_t step = static_cast<std::uint64_t>(limb) * factor + carry;
    product.limbs.push_back(static_cast<std::uint32_t>(step % kLimbBase));
    carry = step / kLimbBase;
  }
  while (carry != 0) {
    product.limbs.push_back(static_cast<std::uint32_t>(carry % kLimbBase));
    carry /= kLimbBase;
  }
  return product;
}

/// Every 32-bit value is m * 2^q with a whole m below 2^24 and -149 <= q <= 104. For q >= 0 its
/// digits are those of m * 2^q; for q < 0 they are those of m * 5^-q with the point -q places from
/// the right, since 2^q = 5^-q / 10^-q.
class ReferenceTextForm {
 public:
  ReferenceTextForm() {
    LongDecimal power{{1}};
    for (int q = 0; q <= 104; ++q) {
      powers_of_two_.push_back(power);
      power = multiplied(power, 2);
    }
    power = LongDecimal{{1}};
    for (int k = 0; k <= 149; ++k) {
      powers_of_five_.push_back(power);
      power = multiplied(power, 5);
    }
  }

  /// The text form of a value that is neither infinite nor NaN.
  std::string text_form(float value) const {
    const auto bits = std::bit_cast<std::uint32_t>(value);
    const std::uint32_t biased = (bits >> 23) & 0xFF;
    const std::uint32_t fraction = bits & 0x7FFFFF;
    if (biased == 0 && fraction == 0) return " 0";
    const std::string sign = (bits >> 31) != 0 ? "-" : " ";
    const std::uint32_t m = biased == 0 ? fraction : (fraction | 0x800000);
    const int q = biased == 0 ? -149 : static_cast<int>(biased) - 150;
    const LongDecimal whole = multiplied(q >= 0 ? powers_of_two_[q] : powers_of_five_[-q], m);
    const int places_after_point = q >= 0 ? 0 : -q;

    // Only the first eight digits matter, so only the two highest limbs are spelled out; the
    // count of digits still comes from all of them.
    const std::size_t size = whole.limbs.size();
    std::string digits = std::to_string(whole.limbs[size - 1]);
    const int total_digits = static_cast<int>(digits.size() + 9 * (size - 1));
    if (size > 1) {
      const std::string next = std::to_string(whole.limbs[size - 2]);
      digits += std::string(9 - next.size(), '0') + next;
    }
    // The first digit stands at 10^lead.
    int lead = total_digits - 1 - places_after_point;

    std::string kept = digits.substr(0, 7);
    if (total_digits > 7 && digits[7] >= '5') {
      int i = static_cast<int>(kept.size()) - 1;
      while (i >= 0 && kept[i] == '9') kept[i--] = '0';
      if (i >= 0) {
        ++kept[i];
      } else {
        kept = "1";
        ++lead;
      }
    }
    while (kept.size() > 1 && kept.back() == '0') kept.pop_back();
    const int n = static_cast<int>(kept.size());
    const int e = lead - n + 1;

    std::string body;
    if (e >= -7 && e + n <= 7) {
      const int p = e + n;
      if (p >= n) {
        body = kept + std::string(p - n, '0');
      } else if (p > 0) {
        body = kept.substr(0, p) + "." + kept.substr(p);
      } else {
        body = "." + std::string(-p, '0') + kept;
      }
    } else {
      body = kept.substr(0, 1);
      if (n > 1) body += "." + kept.substr(1);
      const int exponent = e + n - 1;
      const std::string magnitude = std::to_string(exponent < 0 ? -exponent : exponent);
      body += std::string("E") + (exponent < 0 ? "-" : "+") +
              (magnitude.size() < 2 ? "0" + magnitude : magnitude);
    }
    return sign + body;
  }

 private:
  std::vector<LongDecimal> powers_of_two_;
  std::vector<LongDecimal> powers_of_five_;
};

}  // namespace tally::reference
