// The working store at the sizes a large sprite gives the compiler: tens of
// thousands of code lines read back by position, and every pixel word counted.

#include <benchmark/benchmark.h>

#include <cstdint>

#include "base/store.h"
#include "compiler/compiler.h"

namespace {

void add_lines(int32_t nb) {
  for (int32_t i = 0; i < nb; ++i) {
    auto* line = new code_line;
    line->opcode = "PEA";
    line->operand = "$1234";
    line->nb_byte = 3;
    store(STORE_ADD_CODE_LINE, line);
  }
}

void BM_code_lines_added_and_read_by_position(benchmark::State& state) {
  const auto nb = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    store(STORE_INIT);
    add_lines(nb);
    int64_t bytes = 0;
    for (int32_t n = 1; n <= nb; ++n) {
      code_line* line = nullptr;
      store(STORE_GET_CODE_LINE, &n, &line);
      bytes += line->nb_byte;
    }
    benchmark::DoNotOptimize(bytes);
    store(STORE_FREE);
  }
  state.SetItemsProcessed(state.iterations() * nb);
}
BENCHMARK(BM_code_lines_added_and_read_by_position)->Arg(1000)->Arg(50000);

void BM_patterns_counted_and_sorted(benchmark::State& state) {
  const auto nb = static_cast<int32_t>(state.range(0));
  for (auto _ : state) {
    store(STORE_INIT);
    // A spread of words with a few frequent ones, as sprite data has.
    for (int32_t i = 0; i < nb; ++i) {
      uint16_t word = static_cast<uint16_t>((i * 40503u) % (i % 4 == 0 ? 7u : 4096u));
      store(STORE_ADD_PATTERN, &word);
    }
    store(STORE_SORT_PATTERN);
    store(STORE_FREE);
  }
  state.SetItemsProcessed(state.iterations() * nb);
}
BENCHMARK(BM_patterns_counted_and_sorted)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
