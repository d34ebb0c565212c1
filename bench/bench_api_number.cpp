// api::number runs on every id, count and flag of every site record read.
#include <benchmark/benchmark.h>

#include "base/json.h"

namespace {

// The JSON string is built once before the loop, so only api::number is timed; DoNotOptimize keeps
// its unused result from being compiled away.
void run(benchmark::State& state, const char* text) {
  const Json value = text;
  for (auto _ : state) benchmark::DoNotOptimize(api::number(value));
}

void shortDecimal(benchmark::State& state) { run(state, "12345"); }
void hex(benchmark::State& state) { run(state, "0x7fffffff"); }
void spaced(benchmark::State& state) { run(state, "   -42   "); }
void invalid(benchmark::State& state) { run(state, "12.5px"); }
// Holds the same 12345 as shortDecimal, but as a JSON number, so comparing the two shows what the
// string form costs.
void integer(benchmark::State& state) {
  const Json value = 12345;
  for (auto _ : state) benchmark::DoNotOptimize(api::number(value));
}

}  // namespace

BENCHMARK(shortDecimal);
BENCHMARK(hex);
BENCHMARK(spaced);
BENCHMARK(invalid);
BENCHMARK(integer);
BENCHMARK_MAIN();
