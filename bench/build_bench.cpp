// tavik-build whole, in process: a grid sheet of 32 x 32 sprites written as a GIF, then
// cut, mapped, compiled, packed, proved in the simulator and written as a folder. The sheet
// of 2048 x 2048 pixels holds 4,096 sprites; the one of 1024 x 1024 a quarter of them, so
// the two times show whether the work grows linearly with the sheet. A sheet of 32,768
// sprites of 4 x 2, as many routines as Draw numbers, shows what each routine costs in
// memory; run it alone (--benchmark_filter) for its own peak, as the peak is the process's.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "build/pipeline.h"
#include "picture/picture.h"

namespace {

namespace fs = std::filesystem;

constexpr int CELL = 32;
constexpr int32_t PALETTE[] = {0x000000, 0x101018, 0xF0B890, 0x7C4A26, 0x3878D8, 0x56506E,
                               0xF8D030, 0xFFF6C8, 0xB07010, 0xE03030, 0xFF9090, 0x801828,
                               0x40B040, 0xA8E878, 0x7848B8, 0xFFFFFF};

// A scratch folder for one benchmark, removed at the end.
struct scratch {
  fs::path path;
  scratch() : path(fs::temp_directory_path() / ("tavik-bench-build-" + std::to_string(getpid()))) {
    fs::remove_all(path);
    fs::create_directories(path);
  }
  ~scratch() {
    std::error_code error;
    fs::remove_all(path, error);
  }
};

// A sheet of side × side pixels: in every cell a round sprite of a few colours, with runs
// and single pixels as drawn sprites have, on the background colour 0.
picture grid_sheet(int side) {
  picture sheet;
  sheet.width = sheet.height = side;
  sheet.nb_color = 16;
  for (int n = 0; n < 16; ++n) {
    sheet.red[size_t(n)] = PALETTE[n] >> 16 & 0xFF;
    sheet.green[size_t(n)] = PALETTE[n] >> 8 & 0xFF;
    sheet.blue[size_t(n)] = PALETTE[n] & 0xFF;
  }
  sheet.data.assign(size_t(side) * size_t(side), 0);
  std::mt19937 random(2026);
  for (int top = 0; top < side; top += CELL) {
    for (int left = 0; left < side; left += CELL) {
      const int radius = 8 + int(random() % 7);
      const uint8_t body = uint8_t(1 + random() % 15), spots = uint8_t(1 + random() % 15);
      for (int y = 0; y < CELL; ++y) {
        for (int x = 0; x < CELL; ++x) {
          const int dx = x - CELL / 2, dy = y - CELL / 2;
          if (dx * dx + dy * dy > radius * radius) continue;
          sheet.data[size_t(top + y) * size_t(side) + size_t(left + x)] =
              random() % 5 == 0 ? spots : body;
        }
      }
    }
  }
  return sheet;
}

// A sheet of 512 x 512 pixels cut in 4 x 2 cells, each a different sprite: its number's
// four hexadecimal digits across the first line, one pixel of colour 1 below.
picture tiny_sheet() {
  picture sheet = grid_sheet(0);  // the palette of the grid sheets, and no pixel yet
  sheet.width = sheet.height = 512;
  sheet.data.assign(size_t(512) * 512, 0);
  int number = 0;
  for (int top = 0; top < 512; top += 2) {
    for (int left = 0; left < 512; left += 4, ++number) {
      for (int digit = 0; digit < 4; ++digit) {
        sheet.data[size_t(top) * 512 + size_t(left + digit)] = uint8_t(number >> (4 * digit) & 15);
      }
      sheet.data[size_t(top + 1) * 512 + size_t(left + 3)] = 1;
    }
  }
  return sheet;
}

long peak_memory_mb() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss / 1024;
}

// Builds the sheet `image` cut in cells of `cell_width` x `cell_height` in every iteration.
void build_sheet(benchmark::State& state, const picture& image, int cell_width, int cell_height) {
  scratch work;
  const fs::path sheet = work.path / "sheet.gif";
  if (!save_gif(sheet.string(), image)) state.SkipWithError("cannot write the sheet");
  std::ofstream(work.path / "colors.txt") << "000000\n101018\nF0B890\n7C4A26\n3878D8\n56506E\n"
                                             "F8D030\nFFF6C8\nB07010\nE03030\nFF9090\n801828\n"
                                             "40B040\nA8E878\n7848B8\nFFFFFF\n";
  build_options options;
  options.sheets = {sheet.string()};
  options.output = (work.path / "out").string();
  options.grid = grid_layout{cell_width, cell_height};
  options.background = 0;
  options.palette_path = (work.path / "colors.txt").string();
  options.variants = 0;
  options.verbosity = 0;
  for (auto _ : state) {
    reporter report(0);
    if (run_build(options, report) != BUILD_DONE) state.SkipWithError("the build failed");
  }
  state.counters["sprites"] = double(image.width / cell_width) * double(image.height / cell_height);
  state.counters["peak_MB"] = double(peak_memory_mb());
}

void BM_build_grid_sheet(benchmark::State& state) {
  build_sheet(state, grid_sheet(int(state.range(0))), CELL, CELL);
}

void BM_build_tiny_sprites(benchmark::State& state) { build_sheet(state, tiny_sheet(), 4, 2); }

BENCHMARK(BM_build_grid_sheet)->Arg(1024)->Arg(2048)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_build_tiny_sprites)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
