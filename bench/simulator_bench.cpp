// The 65C816 simulator drawing compiled sprites: how many processor cycles it
// runs per second, the figure that bounds a preview of a whole batch of banks.

#include <benchmark/benchmark.h>

#include <array>
#include <random>
#include <string>
#include <vector>

#include "bank/bank.h"
#include "base/store.h"
#include "compiler/compiler.h"
#include "machine/simulator.h"
#include "picture/picture.h"

namespace {

// A mapped sprite of noise: every class of byte on every line, the slowest kind of routine.
picture noise_sprite(int width, int height) {
  std::mt19937 random(1234);
  picture sprite;
  sprite.width = width;
  sprite.height = height;
  sprite.nb_color = 256;
  sprite.data.resize(size_t(width) * size_t(height));
  for (uint8_t& pixel : sprite.data) {
    uint32_t value = random() % 20;
    pixel = value >= 16 ? BACKGROUND_PIXEL : uint8_t(value);
  }
  return sprite;
}

// The sprite compiled and assembled in memory, packed alone into a bank image.
std::vector<uint8_t> one_routine_bank(int width, int height) {
  store(STORE_INIT);
  picture sprite = noise_sprite(width, height);
  outcome<picture> bytes = build_byte_picture(sprite, "bench.gif", 0);
  if (!bytes || !generate_sprite_code(*bytes, sprite, 0)) return {};
  std::vector<uint8_t> bank = {0x4B, 0xAB, 0x0A, 0xAA, 0x7C, 0x09, 0x00, 0x00, 0x00, 11, 0};
  int32_t count = 0;
  store(STORE_GET_NB_CODE_LINE, &count);
  for (int32_t position = 1; position <= count; ++position) {
    code_line* line = nullptr;
    store(STORE_GET_CODE_LINE, &position, &line);
    std::string text = line->label + "\t" + line->opcode + "\t" + line->operand;
    std::array<uint8_t, MAX_LINE_BYTES> code{};
    const outcome<int> assembled = assemble_line(text, code);
    const int size = assembled ? *assembled : 0;
    bank.insert(bank.end(), code.begin(), code.begin() + size);
  }
  store(STORE_FREE);
  return bank;
}

void BM_DrawSprite(benchmark::State& state) {
  const std::vector<uint8_t> bank = one_routine_bank(int(state.range(0)), int(state.range(1)));
  simulator cpu;
  cpu.load(0x020000, bank);
  uint64_t cycles = 0;
  for (auto _ : state) {
    cpu.registers.s = 0x01F0;
    run_outcome outcome = cpu.call_long(0x020000, 0, 0x2000, 10'000'000);
    if (outcome.reason != stop_reason::reached_address) state.SkipWithError("no return");
    cycles += outcome.cycles;
  }
  state.counters["simulated_cycles_per_second"] =
      benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
  state.counters["routine_bytes"] = double(bank.size());
}
BENCHMARK(BM_DrawSprite)->Args({16, 16})->Args({64, 64})->Args({320, 64});

}  // namespace

BENCHMARK_MAIN();
