// Every one of the 2^32 bit patterns of a 32-bit float through format_number, compared with the
// exact decimal expansion. Infinities and NaNs must raise error 6. Takes minutes in a release
// build, so it runs only under its own label.

#include <bit>
#include <cstdint>
#include <cstdio>
#include <string>

#include "exhaustive/reference_text_form.h"
#include "shared/number_format.h"
#include "shared/runtime_errors.h"

int main() {
  const tally::reference::ReferenceTextForm reference;
  std::uint64_t mismatches = 0;
  std::uint64_t compared = 0;
  std::uint64_t raised = 0;
  auto report = [&](std::uint32_t bits, const std::string& got, const std::string& expected) {
    if (++mismatches <= 20) {
      std::printf("0x%08X: got \"%s\", expected \"%s\"\n", static_cast<unsigned>(bits), got.c_str(),
                  expected.c_str());
    }
  };
  for (std::uint64_t pattern = 0; pattern <= 0xFFFFFFFFu; ++pattern) {
    const auto bits = static_cast<std::uint32_t>(pattern);
    const float value = std::bit_cast<float>(bits);
    if ((bits & 0x0FFFFFFF) == 0 && bits != 0) {
      std::fprintf(stderr, "below 0x%08X: %llu mismatches\n", static_cast<unsigned>(bits),
                   static_cast<unsigned long long>(mismatches));
    }
    if (((bits >> 23) & 0xFF) == 0xFF) {
      int number = 0;
      try {
        tally::format_number(value);
      } catch (const tally::RuntimeError& e) {
        number = e.number();
      }
      if (number == tally::error::overflow) {
        ++raised;
      } else {
        report(bits, "error " + std::to_string(number), "error 6");
      }
      continue;
    }
    const std::string expected = reference.text_form(value);
    const std::string text = tally::format_number(value);
    if (text != expected) report(bits, text, expected);
    // The print form shares the digits; one pattern in 256 is enough to see its blank.
    if ((bits & 0xFF) == 0 && tally::print_form(value) != expected + " ") {
      report(bits, tally::print_form(value), expected + " ");
    }
    ++compared;
  }
  std::printf("%llu values compared, %llu infinities and NaNs raised error 6, %llu mismatches\n",
              static_cast<unsigned long long>(compared), static_cast<unsigned long long>(raised),
              static_cast<unsigned long long>(mismatches));
  return mismatches == 0 ? 0 : 1;
}
