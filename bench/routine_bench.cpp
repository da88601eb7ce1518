// The routine generator alone, on sprites analysed once beforehand: its work
// per pixel must not grow with the sprite's width or height.

#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "base/store.h"
#include "compiler/compiler.h"
#include "picture/picture.h"

namespace {

/// A mapped sprite: a blob of a few colours with holes, or noise over all 16 colours and
/// the background (the worst case: few repeated words, every class on every line).
picture mapped_sprite(int width, int height, bool noise, std::mt19937& random) {
  picture sprite;
  sprite.width = width;
  sprite.height = height;
  sprite.nb_color = 256;
  std::uniform_int_distribution<int> any_value(0, 16);
  std::uniform_int_distribution<int> few_colors(0, 4);
  sprite.data.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      int value;
      if (noise) {
        value = any_value(random);
      } else {
        double dx = (x - width / 2.0) / (width / 2.0), dy = (y - height / 2.0) / (height / 2.0);
        value = dx * dx + dy * dy > 0.9 ? 16 : few_colors(random);
        if (value == 4) value = 16;
      }
      sprite.data[static_cast<size_t>(y) * width + x] =
          static_cast<uint8_t>(value == 16 ? BACKGROUND_PIXEL : value);
    }
  }
  return sprite;
}

/// A sprite with its byte picture and the pattern table its analysis left.
struct analysed_sprite {
  picture sprite;
  picture bytes;
  std::vector<pattern> patterns;
};

analysed_sprite analyse(picture sprite) {
  analysed_sprite result;
  outcome<picture> bytes = build_byte_picture(sprite, "bench.gif", 0);
  if (bytes) result.bytes = *bytes;
  int32_t count = 0;
  store(STORE_GET_NB_PATTERN, &count);
  for (int32_t position = 1; position <= count; ++position) {
    pattern* entry = nullptr;
    store(STORE_GET_PATTERN, &position, &entry);
    if (entry != nullptr) result.patterns.push_back(*entry);
  }
  result.sprite = std::move(sprite);
  return result;
}

// Puts back the pattern table of the sprite's analysis, so that each run starts alike.
void restore_patterns(const analysed_sprite& analysed) {
  store(STORE_FREE_PATTERN);
  for (const pattern& entry : analysed.patterns) {
    uint16_t word = entry.word;
    for (int32_t i = 0; i < entry.count; ++i) store(STORE_ADD_PATTERN, &word);
  }
}

void generate(benchmark::State& state, const std::vector<analysed_sprite>& sprites, double pixels) {
  for (auto _ : state) {
    for (const analysed_sprite& analysed : sprites) {
      state.PauseTiming();
      picture bytes = analysed.bytes;
      restore_patterns(analysed);
      state.ResumeTiming();
      if (!generate_sprite_code(bytes, analysed.sprite, 1)) state.SkipWithError("no routine");
    }
  }
  state.counters["per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void generate_small_sprites(benchmark::State& state) {
  static const std::vector<analysed_sprite> sprites = [] {
    std::mt19937 random(12345);
    std::vector<analysed_sprite> made;
    for (int i = 0; i < 100; ++i) made.push_back(analyse(mapped_sprite(32, 32, false, random)));
    return made;
  }();
  generate(state, sprites, 100 * 32.0 * 32.0);
}
BENCHMARK(generate_small_sprites)->Unit(benchmark::kMillisecond);

void generate_screen_sprite(benchmark::State& state) {
  static const std::vector<analysed_sprite> sprites = [] {
    std::mt19937 random(12345);
    return std::vector<analysed_sprite>{analyse(mapped_sprite(320, 200, true, random))};
  }();
  generate(state, sprites, 320.0 * 200.0);
}
BENCHMARK(generate_screen_sprite)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  store(STORE_INIT);
  benchmark::RunSpecifiedBenchmarks();
  store(STORE_FREE);
  benchmark::Shutdown();
  return 0;
}
