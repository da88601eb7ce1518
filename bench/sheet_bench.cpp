// EXTRACT and UNIQUE on growing inputs: each size doubles the work, and the times
// should roughly double with it.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "picture/picture.h"
#include "sheet/sheet.h"

namespace {

namespace fs = std::filesystem;

constexpr int32_t BACKGROUND = 0x000000;
constexpr int32_t FRAME = 0xFF00FF;

// A scratch folder for one benchmark, removed at the end.
struct scratch {
  fs::path path;
  explicit scratch(const std::string& name)
      : path(fs::temp_directory_path() / ("tavik-bench-" + name + "-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

// Runs `action` with standard output sent to /dev/null, so that the handlers' lines
// don't drown the report.
template <typename Action>
void quietly(Action action) {
  std::fflush(stdout);
  const int saved = dup(STDOUT_FILENO);
  std::FILE* sink = std::fopen("/dev/null", "w");
  dup2(fileno(sink), STDOUT_FILENO);
  action();
  std::fflush(stdout);
  dup2(saved, STDOUT_FILENO);
  close(saved);
  std::fclose(sink);
}

picture blank_picture(int width, int height) {
  picture image;
  image.width = width;
  image.height = height;
  const int32_t colours[] = {BACKGROUND, 0x3060C0, 0x60C030, 0xC03060, FRAME};
  image.nb_color = 5;
  for (int i = 0; i < 5; ++i) {
    image.red[i] = colours[i] >> 16 & 0xFF;
    image.green[i] = colours[i] >> 8 & 0xFF;
    image.blue[i] = colours[i] & 0xFF;
  }
  image.data.assign(static_cast<std::size_t>(width) * height, 0);
  return image;
}

// A sheet of 40 x 40 cells, each holding one sprite of about 24 x 24 pixels, every other
// one in a frame: a 4096 x 4096 sheet holds 10,404 sprites.
picture sprite_sheet(int width, int height) {
  picture sheet = blank_picture(width, height);
  std::mt19937 random(1);
  int cell = 0;
  for (int top = 0; top + 40 <= height; top += 40) {
    for (int left = 0; left + 40 <= width; left += 40, ++cell) {
      const auto at = [&](int x, int y) -> uint8_t& {
        return sheet.data[static_cast<std::size_t>(top + y) * width + left + x];
      };
      if (cell % 2 == 0) {
        for (int i = 2; i < 38; ++i) at(i, 2) = at(i, 37) = at(2, i) = at(37, i) = 4;
      }
      for (int y = 8; y < 32; ++y) {
        for (int x = 8; x < 32; ++x) at(x, y) = static_cast<uint8_t>(1 + random() % 3);
      }
    }
  }
  return sheet;
}

void extract_sheet(benchmark::State& state) {
  const int width = static_cast<int>(state.range(0));
  const int height = static_cast<int>(state.range(1));
  scratch dir("extract");
  const std::string path = (dir.path / "sheet.gif").string();
  if (!save_gif(path, sprite_sheet(width, height))) {
    state.SkipWithError("the sheet can't be written");
    return;
  }
  for (auto _ : state) {
    // Each run writes its files afresh, as a first extraction does: replacing files
    // makes the file system flush the old ones, which would time the disk instead.
    state.PauseTiming();
    for (const auto& entry : fs::directory_iterator(dir.path)) {
      if (entry.path().filename() != "sheet.gif") fs::remove(entry.path());
    }
    state.ResumeTiming();
    quietly([&] { benchmark::DoNotOptimize(extract_sprites(path, BACKGROUND, FRAME)); });
  }
  state.counters["pixels"] = static_cast<double>(width) * height;
  state.counters["sprites"] = (width / 40) * (height / 40);
}
BENCHMARK(extract_sheet)
    ->Args({1024, 1024})
    ->Args({2048, 1024})
    ->Args({2048, 2048})
    ->Args({4096, 2048})
    ->Args({4096, 4096})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// A batch of 16 x 16 sprites in which every fourth file repeats an earlier one.
void unique_batch(benchmark::State& state) {
  const int count = static_cast<int>(state.range(0));
  scratch dir("unique");
  std::vector<std::string> list;
  std::vector<picture> pictures;
  std::mt19937 random(2);
  for (int i = 0; i < count; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "s_%06d.gif", i);
    list.push_back((dir.path / name).string());
    if (i % 4 == 3) {
      pictures.push_back(pictures[random() % pictures.size()]);
    } else {
      picture image = blank_picture(16, 16);
      for (uint8_t& pixel : image.data) pixel = static_cast<uint8_t>(random() % 4);
      pictures.push_back(image);
    }
  }
  for (auto _ : state) {
    state.PauseTiming();
    for (int i = 0; i < count; ++i) {
      if (!fs::exists(list[i]) && !save_gif(list[i], pictures[i])) {
        state.ResumeTiming();
        state.SkipWithError("a sprite can't be written");
        return;
      }
    }
    state.ResumeTiming();
    quietly([&] { benchmark::DoNotOptimize(remove_duplicates(list)); });
  }
  state.counters["files"] = count;
}
BENCHMARK(unique_batch)
    ->Arg(2500)
    ->Arg(5000)
    ->Arg(10000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
