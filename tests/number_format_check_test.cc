// format_number checked against the exact decimal expansion of each value, over a seeded sample
// that reaches every exponent and over the values where rounding and the choice of form turn.

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "exhaustive/reference_text_form.h"
#include "shared/number_format.h"

namespace tally {
namespace {

class NumberFormatCheck : public ::testing::Test {
 protected:
  // Compares both forms of every value and reports the first few that differ.
  void check_all(const std::vector<float>& values) {
    int mismatches = 0;
    for (float value : values) {
      const std::string expected = reference_.text_form(value);
      const std::string text = format_number(value);
      const std::string printed = print_form(value);
      if (text != expected || printed != expected + " ") {
        if (++mismatches <= 10) {
          ADD_FAILURE() << "bits 0x" << std::hex << std::bit_cast<std::uint32_t>(value)
                        << ": got \"" << text << "\", expected \"" << expected << "\"";
        }
      }
    }
    EXPECT_EQ(mismatches, 0) << "of " << values.size() << " values";
  }

  static float from_bits(std::uint32_t bits) { return std::bit_cast<float>(bits); }

  // `value` and its `reach` neighbours on each side, both signs.
  static void add_around(std::vector<float>& values, float value, int reach) {
    const auto centre = std::bit_cast<std::uint32_t>(value);
    for (int step = -reach; step <= reach; ++step) {
      const std::uint32_t bits = centre + static_cast<std::uint32_t>(step);
      if (((bits >> 23) & 0xFF) == 0xFF || (bits >> 31) != (centre >> 31)) continue;
      values.push_back(from_bits(bits));
      values.push_back(-from_bits(bits));
    }
  }

  // The 32-bit value nearest to the decimal `text` (the C library reads it correctly rounded).
  static float nearest(const std::string& text) { return std::strtof(text.c_str(), nullptr); }

  reference::ReferenceTextForm reference_;
};

TEST_F(NumberFormatCheck, SeededSampleOfEveryExponent) {
  std::mt19937 random(20240611);
  std::uniform_int_distribution<std::uint32_t> fraction(0, 0x7FFFFF);
  std::vector<float> values;
  for (std::uint32_t biased = 0; biased < 0xFF; ++biased) {
    for (int i = 0; i < 1000; ++i) {
      const std::uint32_t sign = static_cast<std::uint32_t>(i & 1) << 31;
      values.push_back(from_bits(sign | biased << 23 | fraction(random)));
    }
  }
  check_all(values);
}

TEST_F(NumberFormatCheck, PowersOfTenAndTheirNeighbours) {
  // Around each power of ten the 7-digit rounding may carry through nines into the next power,
  // and between 1E-08 and 1E+07 the form changes.
  std::vector<float> values;
  for (int k = -45; k <= 38; ++k) add_around(values, nearest("1e" + std::to_string(k)), 4);
  check_all(values);
}

TEST_F(NumberFormatCheck, HalfwayAndCarryingDigits) {
  // Values whose eighth digit is a 5 (the half, rounded away from zero) or which carry through a
  // run of nines, at every decimal exponent.
  std::vector<float> values;
  for (int k = -52; k <= 31; ++k) {
    for (const char* digits : {"99999995", "99999994", "12345675", "12345685", "19999995",
                               "99999985", "10000005", "50000005"}) {
      add_around(values, nearest(std::string(digits) + "e" + std::to_string(k)), 2);
    }
  }
  // Exact halves: whole numbers of eight digits ending in 5, and 1234567.5-type values.
  for (std::uint32_t whole = 10000005; whole < 16777216; whole += 99990) {
    values.push_back(static_cast<float>(whole));
    values.push_back(static_cast<float>(whole / 10) + 0.5f);
  }
  check_all(values);
}

TEST_F(NumberFormatCheck, DenormalsAndTheEndsOfTheRange) {
  std::vector<float> values;
  for (std::uint32_t bits = 1; bits <= 2000; ++bits) {
    values.push_back(from_bits(bits));
    values.push_back(-from_bits(bits));
  }
  add_around(values, from_bits(0x007FFFFF), 3);  // largest denormal, smallest normal
  add_around(values, from_bits(0x7F7FFFFF), 3);  // largest value and below
  add_around(values, 1.0f, 3);
  values.push_back(0.0f);
  values.push_back(-0.0f);
  check_all(values);
}

}  // namespace
}  // namespace tally
