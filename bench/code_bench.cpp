// CODE on a batch of small sprites and on one screen-sized sprite: the work per
// pixel must stay the same whatever the sprite's size, and compiling a sprite
// must stay within a few times the cost of reading its GIF.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "base/store.h"
#include "compiler/compiler.h"
#include "picture/picture.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t BACKGROUND = 0x123456;
constexpr int NB_SMALL_SPRITE = 1000;
constexpr unsigned FILE_SEED = 12345;

int32_t color_of(int n) { return packed_color(n * 16 + 8, 250 - n * 9, n); }

std::array<int32_t, 16> listed_colors() {
  std::array<int32_t, 16> colors{};
  for (int n = 0; n < 16; ++n) colors[n] = color_of(n);
  return colors;
}

/// The kind of picture a benchmark sprite holds.
enum class sprite_kind {
  drawn,  // a blob of colour runs with a few holes, the way sprites are drawn
  noise,  // every pixel any of the 16 colours or the background: the worst case
};

/// A sprite file of the given size: palette entries 0 to 15 are the listed colours and 16 the
/// background.
picture make_sprite(int width, int height, sprite_kind kind, std::mt19937& random) {
  picture image;
  image.width = width;
  image.height = height;
  image.nb_color = 17;
  for (int n = 0; n <= 16; ++n) {
    int32_t color = n < 16 ? color_of(n) : BACKGROUND;
    image.red[n] = color >> 16 & 0xFF;
    image.green[n] = color >> 8 & 0xFF;
    image.blue[n] = color & 0xFF;
  }
  std::uniform_int_distribution<int> any_value(0, 16);
  std::uniform_int_distribution<int> any_color(0, 15);
  std::uniform_int_distribution<int> percent(0, 99);
  image.data.resize(static_cast<size_t>(width) * height);
  for (int y = 0; y < height; ++y) {
    int color = any_color(random);
    for (int x = 0; x < width; ++x) {
      int value;
      if (kind == sprite_kind::noise) {
        value = any_value(random);
      } else {
        double dx = (x + 0.5 - width / 2.0) / (width / 2.0);
        double dy = (y + 0.5 - height / 2.0) / (height / 2.0);
        if (percent(random) < 25) color = any_color(random);  // runs of about 4 pixels
        bool hole = percent(random) < 3;
        value = dx * dx + dy * dy > 1.0 || hole ? 16 : color;
      }
      image.data[static_cast<size_t>(y) * width + x] = static_cast<uint8_t>(value);
    }
  }
  return image;
}

/// The scratch folder with the benchmark's sprite files, made once.
struct sprite_files {
  fs::path folder;
  std::vector<std::string> small;
  std::string large;
  std::string noise;

  sprite_files() {
    folder =
        fs::temp_directory_path() / ("tavik-code-bench-" + std::to_string(std::random_device{}()));
    fs::create_directories(folder);
    std::mt19937 random(FILE_SEED);
    for (int i = 0; i < NB_SMALL_SPRITE; ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "small_%04d.gif", i);
      small.push_back((folder / name).string());
      write(small.back(), make_sprite(32, 32, sprite_kind::drawn, random));
    }
    large = (folder / "screen_001.gif").string();
    write(large, make_sprite(320, 200, sprite_kind::drawn, random));
    noise = (folder / "noise_002.gif").string();
    write(noise, make_sprite(320, 200, sprite_kind::noise, random));
  }
  static void write(const std::string& path, const picture& image) {
    if (!save_gif(path, image)) std::cerr << "cannot write " << path << "\n";
  }
  ~sprite_files() {
    std::error_code error;
    fs::remove_all(folder, error);
  }
};

sprite_files& files() {
  static sprite_files made;
  return made;
}

void set_time_per_pixel(benchmark::State& state, double pixels) {
  state.counters["per_pixel"] = benchmark::Counter(
      pixels, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void code_small_batch(benchmark::State& state) {
  const std::array<int32_t, 16> colors = listed_colors();
  for (auto _ : state) {
    for (const std::string& path : files().small) {
      if (code_sprite_file(path, BACKGROUND, 16, colors, 0) != 0)
        state.SkipWithError("CODE failed");
    }
  }
  set_time_per_pixel(state, NB_SMALL_SPRITE * 32.0 * 32.0);
}
BENCHMARK(code_small_batch)->Unit(benchmark::kMillisecond);

void code_screen_sprite(benchmark::State& state, const std::string& (*path)()) {
  const std::array<int32_t, 16> colors = listed_colors();
  for (auto _ : state) {
    if (code_sprite_file(path(), BACKGROUND, 16, colors, 0) != 0)
      state.SkipWithError("CODE failed");
  }
  set_time_per_pixel(state, 320.0 * 200.0);
}

void load_screen_sprite(benchmark::State& state, const std::string& (*path)()) {
  for (auto _ : state) {
    outcome<gif_picture> image = load_gif(path());
    if (!image) state.SkipWithError("load failed");
    benchmark::DoNotOptimize(image);
  }
  set_time_per_pixel(state, 320.0 * 200.0);
}

// The step between reading the GIF and compiling: the read image turned into an indexed
// picture, which CODE then maps to its colour numbers.
void index_screen_sprite(benchmark::State& state, const std::string& (*path)()) {
  outcome<gif_picture> image = load_gif(path());
  if (!image) {
    state.SkipWithError("load failed");
    return;
  }
  for (auto _ : state) {
    outcome<picture> indexed = rgb_to_picture(*image);
    benchmark::DoNotOptimize(indexed);
  }
  set_time_per_pixel(state, 320.0 * 200.0);
}

// With repetitions, the fastest run as well as the median: on a shared machine the fastest is
// the steadiest figure of what the code itself costs.
double fastest(const std::vector<double>& times) {
  return times.empty() ? 0.0 : *std::min_element(times.begin(), times.end());
}

const std::string& drawn_path() { return files().large; }
const std::string& noise_path() { return files().noise; }

BENCHMARK_CAPTURE(code_screen_sprite, drawn, drawn_path)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load_screen_sprite, drawn, drawn_path)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(index_screen_sprite, drawn, drawn_path)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(code_screen_sprite, noise, noise_path)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(load_screen_sprite, noise, noise_path)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(index_screen_sprite, noise, noise_path)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

/// The sprite as CODE hands it to the analysis: the background pixel value 255.
picture mapped(picture image) {
  for (uint8_t& pixel : image.data)
    if (pixel == 16) pixel = BACKGROUND_PIXEL;
  image.red[BACKGROUND_PIXEL] = BACKGROUND >> 16 & 0xFF;
  image.green[BACKGROUND_PIXEL] = BACKGROUND >> 8 & 0xFF;
  image.blue[BACKGROUND_PIXEL] = BACKGROUND & 0xFF;
  return image;
}

/// The sprites of the files, in memory, for timing the analysis and the generation alone: the
/// same seed and order give the same pictures, so a compile is set against the load of its own
/// GIF.
struct mapped_sprites {
  std::vector<picture> small;
  picture drawn;
  picture noise;

  mapped_sprites() {
    std::mt19937 random(FILE_SEED);
    for (int i = 0; i < NB_SMALL_SPRITE; ++i)
      small.push_back(mapped(make_sprite(32, 32, sprite_kind::drawn, random)));
    drawn = mapped(make_sprite(320, 200, sprite_kind::drawn, random));
    noise = mapped(make_sprite(320, 200, sprite_kind::noise, random));
  }
};

const mapped_sprites& sprites() {
  static const mapped_sprites made;
  return made;
}

/// Analyses the sprite, and with `generate` also generates its routine.
void compile_in_memory(benchmark::State& state, const picture& sprite, bool generate) {
  outcome<picture> bytes = build_byte_picture(sprite, "bench.gif", 0);
  if (!bytes) {
    state.SkipWithError("no byte picture");
    return;
  }
  if (generate && !generate_sprite_code(*bytes, sprite, 1)) state.SkipWithError("no routine");
}

void analyse_small_batch(benchmark::State& state, bool generate) {
  for (auto _ : state)
    for (const picture& sprite : sprites().small) compile_in_memory(state, sprite, generate);
  set_time_per_pixel(state, NB_SMALL_SPRITE * 32.0 * 32.0);
}

void analyse_screen_sprite(benchmark::State& state, bool generate, bool noise) {
  const picture& sprite = noise ? sprites().noise : sprites().drawn;
  for (auto _ : state) compile_in_memory(state, sprite, generate);
  set_time_per_pixel(state, 320.0 * 200.0);
}

// The analysis alone, then the analysis and the routine generation, without any file.
BENCHMARK_CAPTURE(analyse_small_batch, analysis, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analyse_screen_sprite, analysis_drawn, false, false)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(analyse_screen_sprite, analysis_noise, false, true)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(analyse_small_batch, generation, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(analyse_screen_sprite, generation_drawn, true, false)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);
BENCHMARK_CAPTURE(analyse_screen_sprite, generation_noise, true, true)
    ->Unit(benchmark::kMillisecond)
    ->ComputeStatistics("min", fastest);

// A compile set against the load of its own GIF, timed in turn in every iteration as CODE runs
// them, so that whatever else the machine runs weighs on all alike: reading the GIF, indexing
// its colours (the rest of CODE's load step, which ends with the indexed picture), compiling.
// Each counter is the fastest of its kind over the iterations; "times" sets the compile against
// the reading alone, "times_step" against the whole load step.
void compile_against_load(benchmark::State& state, bool noise) {
  using clock = std::chrono::steady_clock;
  using micro = std::chrono::duration<double, std::micro>;
  const picture& sprite = noise ? sprites().noise : sprites().drawn;
  const std::string& path = noise ? noise_path() : drawn_path();
  double load = 1e30;
  double index = 1e30;
  double compile = 1e30;
  for (auto _ : state) {
    const auto start = clock::now();
    outcome<gif_picture> image = load_gif(path);
    const auto loaded = clock::now();
    const bool indexed = image && rgb_to_picture(*image).has_value();
    const auto converted = clock::now();
    outcome<picture> bytes = build_byte_picture(sprite, "bench.gif", 0);
    if (!indexed || !bytes) {
      state.SkipWithError("no image or no byte picture");
      return;
    }
    if (!generate_sprite_code(*bytes, sprite, 1)) {
      state.SkipWithError("no routine");
      return;
    }
    const auto compiled = clock::now();
    load = std::min(load, micro(loaded - start).count());
    index = std::min(index, micro(converted - loaded).count());
    compile = std::min(compile, micro(compiled - converted).count());
  }
  state.counters["load_us"] = load;
  state.counters["index_us"] = index;
  state.counters["compile_us"] = compile;
  state.counters["times"] = compile / load;
  state.counters["times_step"] = compile / (load + index);
}
BENCHMARK_CAPTURE(compile_against_load, drawn, false)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(compile_against_load, noise, true)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  store(STORE_INIT);
  files();
  sprites();
  // CODE prints a summary line per sprite; the figures go to standard error instead.
  if (std::freopen("/dev/null", "w", stdout) == nullptr) return 1;
  benchmark::ConsoleReporter reporter;
  reporter.SetOutputStream(&std::cerr);
  reporter.SetErrorStream(&std::cerr);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  store(STORE_FREE);
  benchmark::Shutdown();
  return 0;
}
