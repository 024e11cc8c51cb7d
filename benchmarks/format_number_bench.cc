// format_number against the C library's "%.7g" on the same values: bit patterns spread over every
// exponent, and values of the size the bulletins print.

#include <benchmark/benchmark.h>

#include <bit>
#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "shared/number_format.h"

namespace {

// Finite 32-bit values of every exponent, from random bit patterns.
std::vector<float> spread_values() {
  std::mt19937 random(7);
  std::vector<float> values;
  while (values.size() < 4096) {
    const std::uint32_t bits = random();
    if (((bits >> 23) & 0xFF) != 0xFF) values.push_back(std::bit_cast<float>(bits));
  }
  return values;
}

// Averages as the bulletins show them: whole and fractional numbers below 100000.
std::vector<float> bulletin_values() {
  std::mt19937 random(11);
  std::uniform_real_distribution<float> size(0.0f, 100000.0f);
  std::vector<float> values;
  for (int i = 0; i < 4096; ++i)
    values.push_back(i % 2 == 0 ? size(random) : static_cast<float>(i));
  return values;
}

const std::vector<float>& values_of(int set) {
  static const std::vector<float> spread = spread_values();
  static const std::vector<float> bulletin = bulletin_values();
  return set == 0 ? spread : bulletin;
}

void BM_FormatNumber(benchmark::State& state) {
  const std::vector<float>& values = values_of(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  for (auto _ : state) {
    std::string text = tally::format_number(values[i++ & 4095]);
    benchmark::DoNotOptimize(text);
  }
  state.SetLabel(state.range(0) == 0 ? "every exponent" : "bulletin sizes");
}

void BM_Snprintf7g(benchmark::State& state) {
  const std::vector<float>& values = values_of(static_cast<int>(state.range(0)));
  std::size_t i = 0;
  char text[32];
  for (auto _ : state) {
    const int length = std::snprintf(text, sizeof text, "%.7g", values[i++ & 4095]);
    benchmark::DoNotOptimize(length);
    benchmark::DoNotOptimize(text);
  }
  state.SetLabel(state.range(0) == 0 ? "every exponent" : "bulletin sizes");
}

BENCHMARK(BM_FormatNumber)->Arg(0)->Arg(1);
BENCHMARK(BM_Snprintf7g)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
